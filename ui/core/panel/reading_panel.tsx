// The reading panel's contents for the current stage: the empty and listening states, notices,
// the silence alert, the failed-save notice, captions, turns and the composer.
import type { ReactNode } from "react";
import { useStore } from "../store";
import { dispatchWorkspaceAction } from "../window_events";
import { useSessionController } from "../session/controller_context";
import { Composer } from "./composer";
import { LiveCaptions } from "./live_captions";

export interface ReadingPanelSlots {
  /** The session's turns and the pending cue. */
  turns: ReactNode;
  /** Error panel, level meters and other parts that sit in the footer. */
  footer?: ReactNode;
}

function SilenceAlert() {
  const { keepSessionAfterPause, stopSessionAfterPause } = useSessionController();
  return (
    <div role="alert" className="notice warn" data-testid="silence-alert">
      <p>No voice has been detected for more than 5 minutes. Should we stop the session?</p>
      <p className="muted">Audio detection is paused until you choose.</p>
      <button type="button" className="danger" onClick={() => void stopSessionAfterPause()}>
        Yes, stop the session
      </button>
      <button type="button" onClick={keepSessionAfterPause}>
        Don&apos;t stop the session
      </button>
    </div>
  );
}

export function ReadingPanel({ turns, footer }: ReadingPanelSlots) {
  const { pressStart } = useSessionController();
  const live = useStore((state) => state.sessionLive);
  const paused = useStore((state) => state.paused);
  const turnCount = useStore((state) => state.turns.length);
  const status = useStore((state) => state.status);
  const statusText = useStore((state) => state.statusText);
  const sttStatus = useStore((state) => state.sttStatus);
  const sttError = useStore((state) => state.sttError);
  const lastError = useStore((state) => state.lastError);
  const saveFailed = useStore((state) => state.saveFailed);
  const dialogOpen = useStore((state) => state.pendingAction !== null);
  const captionText = useStore((state) => state.liveInterviewerText + state.liveCandidateText);
  const showCaptions = useStore((state) => state.liveTranscription);
  const composerOpen = useStore((state) => state.composerOpen);
  const tutorialOpen = useStore((state) => state.tutorialOpen);
  const screenshot = useStore((state) => state.screenshot !== null);
  const context = useStore((state) => state.contextName !== null);
  const setDiagnosticsOpen = useStore((state) => state.setDiagnosticsOpen);
  const listening = live && !paused;

  return (
    <div className="reading-panel-content" data-testid="reading-panel" data-panel-content="">
      {paused ? <SilenceAlert /> : null}
      {saveFailed && !dialogOpen ? (
        <div role="alert" className="notice warn" data-testid="save-failed">
          <p>History save failed. Your current transcript is kept here.</p>
          <button type="button" onClick={() => dispatchWorkspaceAction("stop")}>
            Retry save
          </button>
        </div>
      ) : null}
      {status === "warn" && !paused ? <p className="notice warn">{statusText}</p> : null}
      {lastError ? (
        <p role="alert" className="notice error">
          {lastError}
        </p>
      ) : null}
      {listening && sttStatus === "error" && sttError ? <p className="notice error">{sttError}</p> : null}

      {!live && turnCount === 0 && captionText === "" ? (
        <div className="empty-state">
          <h2>Ready when you are.</h2>
          <p>
            Start a session. Questions appear below the pill as they&apos;re heard, and your cue grows as it
            streams.
          </p>
          <button type="button" className="primary" onClick={pressStart}>
            Start Session
          </button>
          <button type="button" onClick={() => setDiagnosticsOpen(true)}>
            Check audio &amp; invisibility
          </button>
        </div>
      ) : null}
      {live && turnCount === 0 ? (
        <div className="empty-state">
          <h2>Listening for the next question</h2>
          <p>The panel opens as the interviewer speaks. You can also type a question below.</p>
          <button type="button" className="danger" onClick={() => dispatchWorkspaceAction("stop")}>
            End Session
          </button>
        </div>
      ) : null}

      {listening && showCaptions ? <LiveCaptions /> : null}
      {turns}
      {(live || tutorialOpen) && composerOpen ? <Composer /> : null}

      <footer className="panel-footer">
        {!live && turnCount > 0 ? (
          <button type="button" onClick={() => dispatchWorkspaceAction("start")}>
            New session
          </button>
        ) : null}
        {screenshot ? <span className="tag">Screen attached</span> : null}
        {context ? <span className="tag">Context attached</span> : null}
        {footer}
      </footer>
    </div>
  );
}
