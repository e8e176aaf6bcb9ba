// The main overlay view once signed in. The live session, captions and cues fill it in later;
// for now it shows the header with the signed-in account and the account actions.
import { useEffect } from "react";
import { signOut } from "../account/auth_session";
import { CueView } from "../cue/view/cue_view";
import { readStoredUser } from "../account/token_store";
import { applyOpacity, applyTheme } from "./preferences";
import { useStore } from "./store";
import { beginWindowDrag, closeApp, isDragExempt, requestWindowSize } from "./window_control";
import { listenUiEvent, uiEvents } from "./window_events";

const headerControls = 'button, input, textarea, select, a, [contenteditable="true"], [role="button"]';
// Header bar plus the starting panel height until the reading panel measures itself.
const startHeight = 238;

export function MainOverlayView() {
  const statusText = useStore((state) => state.statusText);
  const user = readStoredUser();
  const name = user?.user_metadata?.full_name ?? user?.user_metadata?.name ?? user?.email ?? "";

  useEffect(() => {
    const { appearance, windowOpacity } = useStore.getState();
    applyTheme(appearance);
    applyOpacity(windowOpacity);
    requestWindowSize(startHeight);
  }, []);

  // Until the live session controller handles workspace actions, nothing needs saving first.
  useEffect(
    () =>
      listenUiEvent(uiEvents.workspaceAction, (action) => {
        if (action === "close") closeApp();
        if (action === "signout") signOut();
      }),
    [],
  );

  return (
    <main className="overlay" data-view="main">
      <header
        className="overlay-header"
        onMouseDown={(event) => {
          if (event.button === 0 && !isDragExempt(event.target, headerControls)) beginWindowDrag();
        }}
      >
        <span className="brand" data-drag-region="true">
          <img src="/brand-mark.svg" alt="" />
          HalcyraAI
        </span>
        <span className="status" role="status">
          {statusText}
        </span>
        <span className="account" data-testid="account-name">
          {name}
        </span>
        <button type="button" onClick={signOut}>
          Sign out
        </button>
      </header>
      <CueView />
    </main>
  );
}
