import { describe, expect, it } from "vitest";
import { splitQuestion } from "./question_splitter";

const kafka =
  "I built the ingestion pipeline on Kafka with three partitions per topic and we handled about two thousand events per second at peak load.";

describe("splitQuestion", () => {
  it.each([
    ["empty text", "   ", "", ""],
    [
      "a long answer ending in a question",
      `${kafka} So, how would you scale it?`,
      "So, how would you scale it?",
      kafka,
    ],
    ["the same question alone", "So, how would you scale it?", "So, how would you scale it?", ""],
    [
      "a short opener without a question mark",
      "tell me about your last project",
      "tell me about your last project",
      "",
    ],
    [
      "plain statements stay the user's",
      `${kafka} It worked well for us in production and we kept it.`,
      "",
      `${kafka} It worked well for us in production and we kept it.`,
    ],
    [
      "a lead-in sentence joins the question",
      `${kafka} Okay. Now walk me through the failure handling.`,
      "Okay. Now walk me through the failure handling.",
      kafka,
    ],
    [
      "a tag question is not the question",
      `${kafka} What is the retention period? We kept seven days, right?`,
      "What is the retention period? We kept seven days, right?",
      kafka,
    ],
    [
      "a question in the first sentence keeps everything the interviewer's",
      `How do you size partitions when the traffic grows past what you planned for at the start? ${kafka}`,
      `How do you size partitions when the traffic grows past what you planned for at the start? ${kafka}`,
      "",
    ],
    [
      "line breaks split sentences",
      `${kafka}\nwhy did you pick Kafka over the other queues that were available to the team then`,
      "why did you pick Kafka over the other queues that were available to the team then",
      kafka,
    ],
  ])("%s", (_label, text, interviewer, user) => {
    expect(splitQuestion(text)).toEqual({ interviewer, user });
  });

  it("counts 30 words in the long case, so the short rule does not apply", () => {
    expect(`${kafka} So, how would you scale it?`.split(/\s+/)).toHaveLength(30);
  });
});
