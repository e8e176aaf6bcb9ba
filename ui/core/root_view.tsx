// The root: the sign-in view or the main overlay view, with the reveal overlay on top.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { SignInView } from "../account/signin_view";
import type { App } from "./app/compose";
import { listenShell, shellEvents } from "./bridge";
import { MainOverlayView } from "./main_overlay_view";
import { RevealOverlay } from "./reveal_overlay";
import { installTypingFocus } from "./typing_focus";
import { closeApp } from "./window_control";
import { dispatchWorkspaceAction, listenUiEvent, uiEvents } from "./window_events";

export function RootView({ app }: { app: App }) {
  const [authenticated, setAuthenticated] = useState(false);
  const authenticatedRef = useRef(false);
  // Before the main view can be seen, not a frame later: a close request in that frame would
  // otherwise close the app without the live session's offer to save.
  useLayoutEffect(() => {
    authenticatedRef.current = authenticated;
  }, [authenticated]);

  useEffect(() => installTypingFocus(), []);
  useEffect(() => listenUiEvent(uiEvents.logout, () => setAuthenticated(false)), []);
  useEffect(
    () =>
      listenShell(shellEvents.closeRequested, () => {
        // Signed in, the live session decides whether to offer saving first.
        if (authenticatedRef.current) dispatchWorkspaceAction("close");
        else closeApp();
      }),
    [],
  );

  return (
    <>
      {authenticated ? (
        <MainOverlayView app={app} />
      ) : (
        <SignInView onSignedIn={() => setAuthenticated(true)} />
      )}
      <RevealOverlay />
    </>
  );
}
