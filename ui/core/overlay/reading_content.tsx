// The turns in the reading panel, newest last, followed while an answer streams, with a way
// back to the latest once the user scrolls away.
import { useRef, type ReactNode } from "react";
import { useStore } from "../store";
import { useAnswerFollow } from "./use_answer_follow";

export function ReadingContent({ panelShown, children }: { panelShown: boolean; children: ReactNode }) {
  const hasTurns = useStore((s) => s.turns.length > 0 || s.pendingTurn !== null);
  const stream = useRef<HTMLDivElement | null>(null);
  const follow = useAnswerFollow(stream, panelShown);
  return (
    <>
      <div className="answer-stream" data-answer-stream="" ref={stream}>
        <div className="answer-stream-content">{children}</div>
      </div>
      {follow.showJump && hasTurns ? (
        <button type="button" className="jump-latest" onClick={follow.jumpToLatest}>
          Jump to latest ↓
        </button>
      ) : null}
    </>
  );
}
