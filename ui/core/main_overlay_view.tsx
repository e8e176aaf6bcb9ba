// The main overlay view once signed in: the header, the pill, the reading panel of the live
// session (framed and sized by the overlay's window behaviour) and the dialogs of every area.
// Other areas mount their parts here, one line each.
import { useEffect, useRef, type CSSProperties } from "react";
import { AccountDialog } from "../account/account_dialog";
import { LiveTranscriptExport } from "../account/export/live_export_entry";
import { FeedbackDialog } from "../account/support/feedback_dialog";
import { SupportDialog } from "../account/support/support_dialog";
import { UnreadBadgeSync } from "../account/support/unread_badge_sync";
import { TermsLayer } from "../account/terms_dialog";
import { readStoredUser } from "../account/token_store";
import { ContextPicker } from "../cue/documents/context_picker";
import { loadModesAtStart } from "../cue/modes/mode_api";
import { ModeEditorDialog } from "../cue/modes/mode_editor_dialog";
import { ToolsDialog } from "../cue/modes/tools_dialog";
import { runCue } from "../cue/run/cue_run";
import { screenAction } from "../cue/screen/screen_action";
import { CueView } from "../cue/view/cue_view";
import { ErrorCodesLayer } from "../cue/view/error_codes_dialog";
import { startAddressDiscovery } from "./audio_service/address_discovery";
import { LevelMeters } from "./audio_service/level_meters";
import { OnboardingLayer } from "./onboarding/onboarding_layer";
import { loadProfileAndGuide } from "./onboarding/onboarding_start";
import { toggleInvisibleMode } from "./overlay/capture_status";
import { InvisibleBanner } from "./overlay/invisible_banner";
import { InvisibleToggle, PanelToggle, TextSizeControls } from "./overlay/overlay_controls";
import { OverlayPanel } from "./overlay/overlay_panel";
import { ReadingContent } from "./overlay/reading_content";
import { useOverlayWindow } from "./overlay/use_overlay_window";
import "./overlay/overlay.css";
import { ConfirmDialog } from "./panel/confirm_dialog";
import { OverlayHeader } from "./panel/overlay_header";
import { ReadingPanel } from "./panel/reading_panel";
import { SessionPill } from "./panel/session_pill";
import { ShortcutsDialog } from "./panel/shortcuts_dialog";
import "./panel/panel.css";
import { applyOpacity, applyTheme } from "./preferences";
import { installControllerHooks } from "./session/controller_hooks";
import { installCueHooks } from "./session/cue_hooks";
import { installSessionController } from "./session/install";
import { installLiveLink, liveLink } from "./session/live_link";
import { GearButton } from "./settings/settings_menu";
import { SettingsLayer } from "./settings/settings_layer";
import { systemCheckErrors } from "./settings/start_check";
import { useMicSession } from "./speech/mic_session";
import { useStore } from "./store";
import { HistoryView } from "./turns/history_view";

export function MainOverlayView() {
  const user = readStoredUser();
  const name = user?.user_metadata?.full_name ?? user?.user_metadata?.name ?? user?.email ?? "";
  const overlay = useOverlayWindow();
  const zoom = useStore((state) => state.zoom);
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
    startAddressDiscovery();
  }, []);

  useEffect(() => {
    // The session's cue trigger runs the cue engine.
    installCueHooks({
      askCue: (input) => runCue(input),
      isCueStarting: () => useStore.getState().processing,
      dropPendingTurn: () => useStore.getState().setPendingTurn(null),
      screenCue: () => void screenAction(),
    });
    // The pill's invisible button and the invisible shortcut ask the shell, as the header's
    // toggle does; the start-up and Start steps that other areas own.
    installControllerHooks({
      toggleInvisible: () => void toggleInvisibleMode(),
      systemCheckErrors,
      loadModes: loadModesAtStart,
      loadProfileAndGuide,
    });
    return installSessionController();
  }, []);

  return (
    <main
      className="overlay"
      data-view="main"
      data-stage={overlay.stage}
      style={{ "--overlay-scale": Math.min(1.6, Math.max(0.8, zoom / 100)) } as CSSProperties}
    >
      <OverlayHeader accountName={name}>
        {/* The meters sit in the header while the panel is collapsed, in its footer otherwise. */}
        {overlay.panelShown ? null : <LevelMeters active={sessionLive} />}
        <TextSizeControls />
        <InvisibleToggle />
        <PanelToggle panelShown={overlay.panelShown} />
        <GearButton />
      </OverlayHeader>
      <InvisibleBanner />
      <SessionPill />
      <OverlayPanel overlay={overlay}>
        <ReadingPanel
          turns={
            <ReadingContent panelShown={overlay.panelShown}>
              <CueView showComposer={false} />
            </ReadingContent>
          }
          footer={overlay.panelShown ? <LevelMeters active={sessionLive} /> : null}
        />
      </OverlayPanel>
      <ShortcutsDialog />
      <HistoryView />
      <ConfirmDialog />
      <UnreadBadgeSync />
      <ContextPicker />
      <ModeEditorDialog />
      <ToolsDialog />
      <SupportDialog />
      <FeedbackDialog />
      <AccountDialog />
      <LiveTranscriptExport />
      <TermsLayer />
      <ErrorCodesLayer />
      <SettingsLayer />
      <OnboardingLayer />
    </main>
  );
}
