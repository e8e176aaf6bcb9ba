// The header bar: brand (a drag region), session state, voice indicators and account controls,
// on one row at every window width: texts give way (ellipsis), controls keep their size.
import type { ReactNode } from "react";
import { useStore } from "../store";
import { beginWindowDrag, isDragExempt } from "../window_control";
import { dispatchWorkspaceAction } from "../window_events";
import { HistoryIcon, SignOutIcon } from "./header_icons";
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
      // The header moves the window; the page must not start a drag of its own (the logo is an
      // image, which the web view would drag with an icon that then sits under the pointer).
      onDragStart={(event) => event.preventDefault()}
    >
      <span className="brand" data-drag-region="true">
        <img src="/brand-mark.svg" alt="" draggable={false} />
        <span className="brand-name">HalcyraAI</span>
      </span>
      <span className="session-state" data-testid="session-state" title={label}>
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
      <span className="status" role="status" title={statusText}>
        {statusText}
      </span>
      {children}
      <span className="account" data-testid="account-name" title={accountName}>
        {accountName}
      </span>
      <button type="button" className="icon" title="Session History" onClick={() => setHistoryOpen(true)}>
        <HistoryIcon />
        <span className="screen-reader">Session History</span>
      </button>
      <button
        type="button"
        className="icon"
        title="Sign out"
        onClick={() => dispatchWorkspaceAction("signout")}
      >
        <SignOutIcon />
        <span className="screen-reader">Sign out</span>
      </button>
    </header>
  );
}
