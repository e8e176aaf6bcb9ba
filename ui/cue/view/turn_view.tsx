// One turn of the conversation: the interviewer's question, the user's own words, a captured
// screen and the cue with Copy, Regenerate and Expand.
import { memo } from "react";
import type { Turn } from "../../core/store_types";
import type { AnswerBlock } from "../display/answer_blocks";
import { CodeBlockView } from "./code_block_view";
import { copyWithStatus } from "./copy_text";
import { TextBlockView } from "./text_block_view";

export interface TurnViewProps {
  turn: Turn;
  pending: boolean;
  showCandidate: boolean;
  readOnly: boolean;
  onRegenerate?: (turn: Turn) => void;
  onExpand?: (turn: Turn) => void;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

const screenTitles = ["Screen Question", "Screen Problem"];

export function questionText(turn: Turn): string {
  const transcript = text(turn.transcript);
  return (
    text(turn.interviewerText) ||
    text(turn.interviewer_text) ||
    (turn.source === "typed" && !screenTitles.includes(transcript) ? transcript : "")
  );
}

export function userText(turn: Turn, question: string): string {
  const transcript = text(turn.transcript);
  const same = (a: string) => a.trim().toLowerCase() === question.trim().toLowerCase();
  const user =
    text(turn.candidateText) ||
    text(turn.candidate_text) ||
    (turn.source === "mic" &&
    !same(transcript) &&
    !transcript.startsWith("Read the captured screen") &&
    !screenTitles.includes(transcript)
      ? transcript
      : "");
  return same(user) ? "" : user;
}

function Blocks({ blocks, pending }: { blocks: AnswerBlock[]; pending: boolean }) {
  return (
    <>
      {blocks.map((block, index) => {
        const last = index === blocks.length - 1;
        if (block.kind === "heading")
          return (
            <div key={index} className="cue-heading">
              {block.text}
            </div>
          );
        if (block.kind === "code")
          return <CodeBlockView key={index} language={block.language} code={block.code} />;
        if (block.kind === "text")
          return <TextBlockView key={index} text={block.text} caret={pending && last} />;
        return null;
      })}
    </>
  );
}

// A turn's view depends only on its props: the list's other turns never redraw it.
export const TurnView = memo(function TurnView({
  turn,
  pending,
  showCandidate,
  readOnly,
  onRegenerate,
  onExpand,
}: TurnViewProps) {
  const question = questionText(turn);
  const user = userText(turn, question);
  const blocks = (Array.isArray(turn.blocks) ? turn.blocks : []) as AnswerBlock[];
  const answer = text(turn.aiAnswer) || text(turn.response);
  const screenshot = text(turn.screenshotUrl);
  return (
    <article className="cue-turn" data-testid="cue-turn" data-pending={pending ? "true" : "false"}>
      {question ? (
        <section className="cue-section">
          <header>
            <span>Interviewer</span>
            <span className="cue-time">{text(turn.timestamp)}</span>
            <button
              type="button"
              aria-label="Copy question"
              onClick={() => void copyWithStatus(question, "Question", turn.id)}
            >
              Copy
            </button>
          </header>
          <p data-testid="cue-question">{question}</p>
        </section>
      ) : null}
      {showCandidate && user ? (
        <section className="cue-section">
          <header>
            <span>You</span>
            <button
              type="button"
              aria-label="Copy your speech"
              onClick={() => void copyWithStatus(user, "Your speech", turn.id)}
            >
              Copy
            </button>
          </header>
          <p>{user}</p>
        </section>
      ) : null}
      {screenshot ? (
        <section className="cue-section">
          <header>
            <span>Captured Screen</span>
          </header>
          <img className="cue-screenshot" alt="Captured screen" src={`data:image/png;base64,${screenshot}`} />
        </section>
      ) : null}
      <section className="cue-answer" data-testid="cue-answer">
        <header>
          <img src="/brand-mark.svg" alt="" className="cue-brand" />
          <span className="cue-badge">Your cue</span>
          <span className="cue-latency" data-testid="cue-latency">
            {pending && !text(turn.latency) ? "…" : text(turn.latency)}
          </span>
        </header>
        {pending && answer === "" ? (
          <p className="cue-whisper">Whispering your Cue…</p>
        ) : (
          <Blocks blocks={blocks} pending={pending} />
        )}
      </section>
      {!pending ? (
        <footer className="cue-actions">
          <button type="button" onClick={() => void copyWithStatus(answer, "Cue", turn.id)}>
            Copy
          </button>
          <button
            type="button"
            disabled={readOnly}
            title={readOnly ? "Available during an active session" : "Regenerate this Cue"}
            onClick={() => onRegenerate?.(turn)}
          >
            Regenerate
          </button>
          {onExpand && turn.expanded !== true ? (
            <button
              type="button"
              disabled={readOnly}
              title="Expand: stream more detail for this Cue"
              aria-label="Expand this Cue with more detail"
              onClick={() => onExpand(turn)}
            >
              Expand
            </button>
          ) : null}
        </footer>
      ) : null}
    </article>
  );
});
