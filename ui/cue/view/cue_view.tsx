// The conversation in the main overlay: the session's turns, the pending cue, the error panel,
// and a question box until the live session's composer takes its place.
import { useEffect, useState } from "react";
import { useStore } from "../../core/store";
import type { Turn } from "../../core/store_types";
import { installCueMemory } from "../memory/speculative_retrieval";
import { runCue } from "../run/cue_run";
import { screenAction } from "../screen/screen_action";
import { installCueTestHooks } from "../testing/test_hooks";
import { ErrorPanel } from "./error_panel";
import { TurnView } from "./turn_view";
import "./cue.css";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// Regenerate and Expand ask again with the turn's own texts and screenshot, without clips.
export function askAgain(turn: Turn, expand: boolean): void {
  let question = text(turn.interviewerText) || text(turn.interviewer_text);
  let user = text(turn.candidateText) || text(turn.candidate_text);
  const transcript = text(turn.transcript);
  if (!question && (turn.speaker === "interviewer" || turn.source === "typed")) question = transcript;
  if (!user && turn.speaker === "user") user = transcript;
  if (!question && !user) question = transcript;
  void runCue({
    interviewerText: question,
    candidateText: user,
    source: (text(turn.source) || "typed") as "typed",
    screenshot: text(turn.screenshotUrl) || null,
    audioWav: null,
    sysWav: null,
    replaceId: turn.id,
    expand,
  });
}

function isPending(turn: Turn): boolean {
  return turn.latency === "…" && !text(turn.aiAnswer) && !text(turn.response);
}

export function CueView({ showComposer = true }: { showComposer?: boolean }) {
  const turns = useStore((state) => state.turns);
  const pendingTurn = useStore((state) => state.pendingTurn);
  const sessionLive = useStore((state) => state.sessionLive);
  const showCandidate = useStore((state) => state.transcribeMic);
  const processing = useStore((state) => state.processing);
  const screenshot = useStore((state) => state.screenshot);
  const [question, setQuestion] = useState("");
  useEffect(() => {
    installCueMemory();
    installCueTestHooks();
  }, []);
  const readOnly = !sessionLive;

  return (
    <section className="cue-view" data-testid="cue-view">
      <ErrorPanel />
      <div className="cue-list">
        {turns.map((turn) => (
          <TurnView
            key={turn.id}
            turn={turn}
            pending={processing && isPending(turn)}
            showCandidate={showCandidate}
            readOnly={readOnly}
            onRegenerate={(target) => askAgain(target, false)}
            onExpand={(target) => askAgain(target, true)}
          />
        ))}
        {pendingTurn ? (
          <TurnView turn={pendingTurn} pending showCandidate={showCandidate} readOnly={readOnly} />
        ) : null}
      </div>
      {showComposer ? (
        <form
          className="cue-ask"
          onSubmit={(event) => {
            event.preventDefault();
            const typed = question.trim();
            const armed = useStore.getState().screenArmed ? useStore.getState().screenshot : null;
            if (!typed && !armed) return;
            setQuestion("");
            void runCue({
              interviewerText: typed,
              candidateText: "",
              source: armed ? "screen" : "typed",
              screenshot: armed,
              audioWav: null,
            });
          }}
        >
          <input
            aria-label="Type a question"
            placeholder="Type a question for a Cue"
            value={question}
            onChange={(event) => setQuestion(event.target.value)}
          />
          <button type="submit" disabled={processing}>
            Get Cue
          </button>
          <button type="button" disabled={processing} onClick={() => void screenAction()}>
            Screen
          </button>
          {screenshot ? <span className="cue-attached">Screen attached</span> : null}
        </form>
      ) : null}
    </section>
  );
}
