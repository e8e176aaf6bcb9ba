// The main overlay view once signed in. The live session, captions and cues fill it in later;
// for now it shows the header with the signed-in account and the account actions.
import { useEffect, type CSSProperties } from "react";
import { AccountDialog } from "../account/account_dialog";
import { AccountDialogEntries } from "../account/account_dialog_entries";
import { signOut } from "../account/auth_session";
import { FeedbackDialog } from "../account/support/feedback_dialog";
import { SupportDialog } from "../account/support/support_dialog";
import { UnreadBadgeSync } from "../account/support/unread_badge_sync";
import { ContextPicker } from "../cue/documents/context_picker";
import { loadModesAtStart } from "../cue/modes/mode_api";
import { ModeEditorDialog } from "../cue/modes/mode_editor_dialog";
import { ToolsDialog } from "../cue/modes/tools_dialog";
import { CueView } from "../cue/view/cue_view";
import { readStoredUser } from "../account/token_store";
import { startAddressDiscovery } from "./audio_service/address_discovery";
import { LevelMeters } from "./audio_service/level_meters";
import { OnboardingLayer } from "./onboarding/onboarding_layer";
import { InvisibleToggle, PanelToggle, TextSizeControls } from "./overlay/overlay_controls";
import { OverlayPanel } from "./overlay/overlay_panel";
import { ReadingContent } from "./overlay/reading_content";
import { useOverlayWindow } from "./overlay/use_overlay_window";
import "./overlay/overlay.css";
import { applyOpacity, applyTheme } from "./preferences";
import { GearButton } from "./settings/settings_menu";
import { SettingsLayer } from "./settings/settings_layer";
import { useStore } from "./store";
import { LiveCaptions } from "./transcription/live_captions";
import { beginWindowDrag, closeApp, isDragExempt } from "./window_control";
import { listenUiEvent, uiEvents } from "./window_events";

const headerControls = 'button, input, textarea, select, a, [contenteditable="true"], [role="button"]';

export function MainOverlayView() {
  const statusText = useStore((state) => state.statusText);
  const sessionLive = useStore((state) => state.sessionLive);
  const user = readStoredUser();
  const name = user?.user_metadata?.full_name ?? user?.user_metadata?.name ?? user?.email ?? "";
  const overlay = useOverlayWindow();
  const zoom = useStore((state) => state.zoom);

  useEffect(() => {
    const { appearance, windowOpacity } = useStore.getState();
    applyTheme(appearance);
    applyOpacity(windowOpacity);
    startAddressDiscovery();
    void loadModesAtStart();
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
    <main
      className="overlay"
      data-view="main"
      data-stage={overlay.stage}
      style={{ "--overlay-scale": Math.min(1.6, Math.max(0.8, zoom / 100)) } as CSSProperties}
    >
      <header
        className="overlay-header"
        data-overlay-header=""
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
        <LevelMeters active={sessionLive} />
        <span className="account" data-testid="account-name">
          {name}
        </span>
        <TextSizeControls />
        <InvisibleToggle />
        <PanelToggle panelShown={overlay.panelShown} />
        <GearButton />
        <button type="button" onClick={signOut}>
          Sign out
        </button>
      </header>
      <OverlayPanel overlay={overlay}>
        <LiveCaptions />
        <CueView />
        <ReadingContent panelShown={overlay.panelShown} />
      </OverlayPanel>
      <UnreadBadgeSync />
      <AccountDialogEntries />
      <ContextPicker />
      <ModeEditorDialog />
      <ToolsDialog />
      <SupportDialog />
      <FeedbackDialog />
      <AccountDialog />
      <SettingsLayer />
      <OnboardingLayer />
    </main>
  );
}
