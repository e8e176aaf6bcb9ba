// What the reading panel shows under the live captions: the turns, newest last, followed while
// an answer streams.
import { useRef } from "react";
import { useStore } from "../store";
import { InvisibleBanner } from "./invisible_banner";
import { useAnswerFollow } from "./use_answer_follow";

export function ReadingContent({ panelShown }: { panelShown: boolean }) {
  const turns = useStore((s) => s.turns);
  const lastError = useStore((s) => s.lastError);
  const stream = useRef<HTMLDivElement | null>(null);
  const follow = useAnswerFollow(stream, panelShown);
  return (
    <>
      <InvisibleBanner />
      {lastError ? (
        <p className="panel-error" role="alert">
          {lastError}
        </p>
      ) : null}
      <div className="answer-stream" data-answer-stream="" ref={stream} hidden={turns.length === 0}>
        <div className="answer-stream-content">
          {turns.map((turn) => (
            <article key={turn.id} className="turn" data-turn-id={turn.id}>
              <p className="turn-question">{turn.question}</p>
              <p className="turn-answer">{turn.answer}</p>
            </article>
          ))}
        </div>
      </div>
      {follow.showJump && turns.length > 0 ? (
        <button type="button" className="jump-latest" onClick={follow.jumpToLatest}>
          Jump to latest ↓
        </button>
      ) : null}
    </>
  );
}
