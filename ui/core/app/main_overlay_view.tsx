// The main overlay view once signed in: the header, the pill, the reading panel of the live
// session (framed and sized by the overlay's window behaviour) and the dialogs of every area.
// Other areas mount their parts here, one line each.
import { useCallback, useEffect, type CSSProperties } from "react";
import type { CueRequest } from "../../cue/run/cue_request";
import { AccountDialog } from "../../account/account_dialog";
import { LiveTranscriptExport } from "../../account/export/live_export_entry";
import { FeedbackDialog } from "../../account/support/feedback_dialog";
import { SupportDialog } from "../../account/support/support_dialog";
import { UnreadBadgeSync } from "../../account/support/unread_badge_sync";
import { TermsLayer } from "../../account/terms_dialog";
import { readStoredUser } from "../../account/backend/token_store";
import { ContextPicker } from "../../cue/documents/context_picker";
import { ModeEditorDialog } from "../../cue/modes/mode_editor_dialog";
import { ToolsDialog } from "../../cue/modes/tools_dialog";
import { CueView } from "../../cue/view/cue_view";
import { ErrorCodesLayer } from "../../cue/view/error_codes_dialog";
import { startAddressDiscovery } from "../audio_service/address_discovery";
import { LevelMeters } from "../audio_service/level_meters";
import { OnboardingLayer } from "../onboarding/onboarding_layer";
import { InvisibleBanner } from "../overlay/invisible_banner";
import { InvisibleToggle, PanelToggle, TextSizeControls } from "../overlay/overlay_controls";
import { OverlayPanel } from "../overlay/overlay_panel";
import { ReadingContent } from "../overlay/reading_content";
import { useOverlayWindow } from "../overlay/use_overlay_window";
import "../overlay/overlay.css";
import type { App } from "./compose";
import { ConfirmDialog } from "../panel/confirm_dialog";
import { OverlayHeader } from "../panel/overlay_header";
import { ReadingPanel } from "../panel/reading_panel";
import { SessionPill } from "../panel/session_pill";
import { ShortcutsDialog } from "../panel/shortcuts_dialog";
import "../panel/panel.css";
import { applyOpacity, applyTheme } from "../preferences";
import { SessionControllerProvider } from "../session/controller_context";
import { GearButton } from "../settings/settings_menu";
import { SettingsLayer } from "../settings/settings_layer";
import { useStore } from "../store";
import { HistoryView } from "../turns/history_view";

export function MainOverlayView({ app }: { app: App }) {
  const user = readStoredUser();
  const name = user?.user_metadata?.full_name ?? user?.user_metadata?.name ?? user?.email ?? "";
  const overlay = useOverlayWindow();
  // Stable, so that the turn list redraws only a new turn.
  const askForCue = useCallback((request: CueRequest) => void app.session.askForCue(request), [app]);
  const zoom = useStore((state) => state.zoom);
  const sessionLive = useStore((state) => state.sessionLive);
  const listening = useStore((state) => state.sessionLive && !state.paused);
  app.live.useLiveTranscription(true, listening);

  // The page's own microphone session: heard text for cues while captions are hidden, and the
  // backup clips (the service's in desktop mode).
  const micSessionOn = useStore(
    (state) =>
      state.sessionLive && !state.paused && state.micOn && state.transcribeMic && !state.liveTranscription,
  );
  useEffect(() => app.live.setMicSessionActive(micSessionOn), [app, micSessionOn]);

  useEffect(() => {
    const { appearance, windowOpacity } = useStore.getState();
    applyTheme(appearance);
    applyOpacity(windowOpacity);
    startAddressDiscovery();
  }, []);

  useEffect(() => app.attach(), [app]);

  return (
    <SessionControllerProvider controller={app.session}>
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
                <CueView onAsk={askForCue} />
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
    </SessionControllerProvider>
  );
}
