// The header bar: brand (a drag region), session state, voice indicators and account controls.
import type { ReactNode } from "react";
import { useStore } from "../store";
import { beginWindowDrag, isDragExempt } from "../window_control";
import { dispatchWorkspaceAction } from "../window_events";
import { headerStateLabel } from "./header_state";

const headerControls = 'button, input, textarea, select, a, [contenteditable="true"], [role="button"]';

export function OverlayHeader({ accountName, children }: { accountName: string; children?: ReactNode }) {
  const label = useStore(headerStateLabel);
  const statusText = useStore((state) => state.statusText);
  const live = useStore((state) => state.sessionLive);
  const interviewer = useStore((state) => state.liveInterviewerSpeaking);
  const candidate = useStore((state) => state.liveCandidateSpeaking);
  const showYou = useStore((state) => state.micOn && state.transcribeMic);
  const setHistoryOpen = useStore((state) => state.setHistoryOpen);
  return (
    <header
      className="overlay-header"
      data-overlay-header=""
      data-overlay-chrome=""
      onMouseDown={(event) => {
        if (event.button === 0 && !isDragExempt(event.target, headerControls)) beginWindowDrag();
      }}
    >
      <span className="brand" data-drag-region="true">
        <img src="/brand-mark.svg" alt="" />
        HalcyraAI
      </span>
      <span className="session-state" data-testid="session-state">
        {label}
      </span>
      {live ? (
        <span className="voices">
          <span data-testid="voice-interviewer">
            {interviewer ? "Interviewer: hearing" : "Interviewer: quiet"}
          </span>
          {showYou ? <span data-testid="voice-you">{candidate ? "You: hearing" : "You: quiet"}</span> : null}
        </span>
      ) : null}
      <span className="status" role="status">
        {statusText}
      </span>
      {children}
      <span className="account" data-testid="account-name">
        {accountName}
      </span>
      <button type="button" onClick={() => setHistoryOpen(true)}>
        Session History
      </button>
      <button type="button" onClick={() => dispatchWorkspaceAction("signout")}>
        Sign out
      </button>
    </header>
  );
}
