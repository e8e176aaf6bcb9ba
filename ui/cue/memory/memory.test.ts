import { describe, expect, it } from "vitest";
import { emptyMemory, type Turn } from "../../core/store_types";
import { buildContext, speculativeEvidence } from "./conversation_context";
import {
  backReferenceTest,
  extractFromTurn,
  memoryDigest,
  topicIndexText,
  updateMemoryFromTranscript,
} from "./interview_memory";

describe("interview memory", () => {
  it("takes one claim per keyword from a sentence", () => {
    const { facts, topic } = extractFromTurn(1, "", "We sharded Postgres into 16 shards.");
    expect(facts).toEqual([{ turnId: 1, subject: "Postgres", claim: "We sharded Postgres into 16 shards" }]);
    expect(topic).toMatchObject({ topic: "Postgres", summary: "We sharded Postgres into 16 shards." });
  });

  it("notes an interviewer challenge under its keyword", () => {
    expect(extractFromTurn(2, "Why not use Kafka here?", "").challenge).toEqual({
      turnId: 2,
      topic: "Kafka",
      challenge: "Why not use Kafka here?",
    });
    expect(extractFromTurn(2, "What is the bottleneck?", "").challenge?.topic).toBe("Architecture");
  });

  it("applies each turn once, replaces claims by subject and digests the last six", () => {
    let memory = emptyMemory();
    for (let turn = 1; turn <= 7; turn += 1) {
      memory = updateMemoryFromTranscript(
        memory,
        turn,
        "",
        `I built ${["redis", "kafka", "docker", "spark", "vue", "envoy", "consul"][turn - 1]} pipelines with 5 nodes.`,
      );
    }
    expect(updateMemoryFromTranscript(memory, 7, "Why not Raft?", "")).toBe(memory);
    expect(memory.version).toBe(8);
    expect(memory.facts).toHaveLength(7);
    const digest = memoryDigest(memory);
    expect(digest.split("\n")[0]).toBe("ESTABLISHED CANDIDATE CLAIMS:");
    expect(digest.split("\n")).toHaveLength(7);
    expect(digest).not.toContain("[T01]");
    expect(digest).toContain("- [T07] Consul: I built consul pipelines with 5 nodes");
    memory = updateMemoryFromTranscript(memory, 8, "", "We scaled Redis to 90k rps.");
    expect(memory.facts.find((fact) => fact.subject === "Redis")?.claim).toBe("We scaled Redis to 90k rps");
    expect(memory.facts).toHaveLength(7);
    expect(memory.rawDigestText).toBe(memoryDigest(memory));
    expect(topicIndexText(memory).split("\n")[0]).toBe("T01 | Redis | I built redis pipelines with 5 nodes.");
  });

  it.each([
    ["As you mentioned earlier, how did it scale?", true, []],
    ["tell me about redis clustering in detail please now", false, [1]],
    ["redis clustering?", true, [1]],
    ["How would that scale?", true, []],
    ["", false, []],
  ])("back-reference test on %j", (question, retrieve, turns) => {
    const memory = updateMemoryFromTranscript(emptyMemory(), 1, "", "We chose Redis for 3 regions.");
    const result = backReferenceTest(question, memory);
    expect(result.shouldRetrieve).toBe(retrieve);
    expect(result.matchedTurnIds).toEqual(turns);
  });
});

describe("conversation context", () => {
  const turns = Array.from({ length: 8 }, (_, index) => ({
    id: `t${index + 1}`,
    question: "",
    answer: "",
    interviewerText: index === 1 ? "Tell me about Kafka" : `Question ${index + 1}`,
    candidateText: index === 1 ? "We migrated to Kafka in 2021." : "",
    aiAnswer: `Cue ${index + 1}`,
    source: "typed",
  })) as unknown as Turn[];
  const memory = updateMemoryFromTranscript(
    emptyMemory(),
    2,
    "Tell me about Kafka",
    "We migrated to Kafka in 2021.",
  );

  it("numbers recent turns and adds a referenced older turn as evidence", () => {
    const context = buildContext(turns, "Going back to Kafka, why?", memory, "  resume  ");
    expect(context.recentTurns.map((turn) => turn.turnId)).toEqual([3, 4, 5, 6, 7, 8]);
    expect(context.retrievedEvidence).toEqual([
      {
        turnId: 2,
        topic: "Kafka",
        interviewer: "Tell me about Kafka",
        candidate: "We migrated to Kafka in 2021.",
        aiCue: "Cue 2",
      },
    ]);
    expect(context.candidateProfile).toBe("resume");
    expect(context.history).toHaveLength(5);
    expect(context.hotMemory).toContain("Kafka");
  });

  it("retrieves evidence for the live caption", () => {
    expect(speculativeEvidence("what about kafka?", memory, turns).map((entry) => entry.turnId)).toEqual([2]);
    expect(speculativeEvidence("kafka", memory, turns)).toEqual([]);
  });
});
