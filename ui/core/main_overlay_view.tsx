// The main overlay view once signed in: header, pill and the reading panel of the live session.
// Other areas mount their parts here, one line each, in the places marked below.
import { useEffect, useRef } from "react";
import { readStoredUser } from "../account/token_store";
import { startAddressDiscovery } from "./audio_service/address_discovery";
import { LevelMeters } from "./audio_service/level_meters";
import { ConfirmDialog } from "./panel/confirm_dialog";
import { OverlayHeader } from "./panel/overlay_header";
import { overlayStage } from "./panel/panel_state";
import { ReadingPanel } from "./panel/reading_panel";
import { SessionPill } from "./panel/session_pill";
import { ShortcutsDialog } from "./panel/shortcuts_dialog";
import { TurnList } from "./panel/turn_list";
import "./panel/panel.css";
import { applyOpacity, applyTheme } from "./preferences";
import { installSessionController } from "./session/install";
import { installLiveLink, liveLink } from "./session/live_link";
import { useMicSession } from "./speech/mic_session";
import { useStore } from "./store";
import { HistoryView } from "./turns/history_view";
import { requestWindowSize } from "./window_control";

// Header bar plus the starting panel height until the reading panel measures itself.
const startHeight = 238;

export function MainOverlayView() {
  const user = readStoredUser();
  const name = user?.user_metadata?.full_name ?? user?.user_metadata?.name ?? user?.email ?? "";
  const stage = useStore(overlayStage);
  const sessionLive = useStore((state) => state.sessionLive);
  const listening = useStore((state) => state.sessionLive && !state.paused);
  liveLink().useLiveTranscription(true, listening);

  // The page's own microphone session: heard text for cues while captions are hidden, and the
  // backup clips (the service's in desktop mode).
  const micSessionOn = useStore(
    (state) =>
      state.sessionLive && !state.paused && state.micOn && state.transcribeMic && !state.liveTranscription,
  );
  const micText = useRef("");
  const micSession = useMicSession(micSessionOn, (text) => {
    micText.current = text;
  });
  useEffect(() => {
    installLiveLink({
      micSessionText: () => ({ lastText: micText.current, displayedText: micText.current }),
      clearMicSessionText: () => {
        micText.current = "";
      },
      clearMicSession: () => micSession.clear(),
      getDualWavs: async () => (await micSession.getDualWavs()) ?? { mic: null, sys: null },
    });
  }, [micSession]);

  useEffect(() => {
    const { appearance, windowOpacity } = useStore.getState();
    applyTheme(appearance);
    applyOpacity(windowOpacity);
    requestWindowSize(startHeight);
    startAddressDiscovery();
  }, []);

  useEffect(() => installSessionController(), []);

  return (
    <main className="overlay" data-view="main" data-stage={stage}>
      <OverlayHeader accountName={name}>
        {/* slot: settings menu button */}
        <LevelMeters active={sessionLive} />
      </OverlayHeader>
      <SessionPill />
      {stage !== "pill" ? (
        <ReadingPanel
          turns={<TurnList /> /* slot: the cue view replaces this with its turn and pending-cue view */}
          footer={null /* slot: level meters, resize grip */}
        />
      ) : null}
      {/* slot: dialogs and menus (settings menu, system check, modes, feedback, …) */}
      <ShortcutsDialog />
      <HistoryView />
      <ConfirmDialog />
    </main>
  );
}
