// The root: the sign-in view or the main overlay view, with the reveal overlay on top.
import { useEffect, useRef, useState } from "react";
import { SignInView } from "../../account/signin_view";
import type { App } from "./compose";
import { listenShell, shellEvents } from "../platform/bridge";
import { MainOverlayView } from "./main_overlay_view";
import { RevealOverlay } from "./reveal_overlay";
import { installTypingFocus } from "../typing_focus";
import { closeApp } from "../window_control";
import { dispatchWorkspaceAction, listenUiEvent, uiEvents } from "../window_events";

export function RootView({ app }: { app: App }) {
  const [authenticated, setAuthenticated] = useState(false);
  // Read by the shell's close request, which may come before an effect would have run.
  const authenticatedRef = useRef(false);
  const setSignedIn = (signedIn: boolean) => {
    authenticatedRef.current = signedIn;
    setAuthenticated(signedIn);
  };

  useEffect(() => installTypingFocus(), []);
  useEffect(() => listenUiEvent(uiEvents.logout, () => setSignedIn(false)), []);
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
      {authenticated ? <MainOverlayView app={app} /> : <SignInView onSignedIn={() => setSignedIn(true)} />}
      <RevealOverlay />
    </>
  );
}
