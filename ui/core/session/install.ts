// Connects the controller to its inputs for the life of the main overlay view: workspace
// actions, the shell's global shortcuts, page keys, the silence poll, autosave and the start-up
// steps. Returns the function that disconnects it all again.
import { listenShell, shellEvents } from "../platform/bridge";
import { useStore } from "../store";
import { installAutosave } from "../turns/autosave";
import { listenUiEvent, uiEvents, type WorkspaceAction } from "../window_events";
import type { SessionController } from "./controller";
import { loadHotkeyReport } from "./hotkey_names";
import type { LiveLink } from "./live_link";
import { noteLiveSession, takeRecovery } from "./recovery";
import { matchShortcut, runsInPage } from "./shortcut_table";
import { silencePollMs } from "./silence_watchdog";

const workspaceActions = new Set<WorkspaceAction>([
  "start",
  "stop",
  "reset",
  "close",
  "signout",
  "clear-captions",
]);

/** Combinations the shell registered globally; the page leaves those to the shell. The same
 * read gives every text that names a shortcut its combination (hotkey_names). */
async function loadGlobalCombos(into: Set<string>): Promise<void> {
  into.clear();
  const report = await loadHotkeyReport();
  for (const entry of report ?? []) if (entry.registered) into.add(entry.combo);
}

export function attachSessionController(controller: SessionController, live: LiveLink): () => void {
  const globalCombos = new Set<string>();
  const onPageKey = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      controller.closeOnEscape();
      return;
    }
    const match = matchShortcut(event);
    if (!match) return;
    event.preventDefault();
    event.stopPropagation();
    if (runsInPage(match, event, globalCombos)) controller.dispatchShortcut(match.row.action, false);
  };

  const cleanups: (() => void)[] = [];
  cleanups.push(
    listenUiEvent(uiEvents.workspaceAction, (detail) => {
      if (typeof detail === "string" && workspaceActions.has(detail as WorkspaceAction)) {
        controller.onWorkspaceAction(detail as WorkspaceAction);
      }
    }),
  );
  cleanups.push(
    listenShell(shellEvents.shortcut, (payload) => {
      const action = typeof payload === "string" ? payload.trim() : "";
      if (action !== "") controller.dispatchShortcut(action, true);
    }),
  );
  // However the sign-in ended (a refused refresh, a 401 during a cue, the account deleted), a
  // live session ends with it: capture stops instead of going on behind the sign-in view. The
  // sign-out the user asks for ends the session with its save before it gets here.
  cleanups.push(
    listenUiEvent(uiEvents.logout, () => {
      if (useStore.getState().sessionLive) void controller.endSession(true);
    }),
  );
  window.addEventListener("keydown", onPageKey, true);
  cleanups.push(() => window.removeEventListener("keydown", onPageKey, true));

  const poll = setInterval(() => void controller.pollSilence(), silencePollMs);
  cleanups.push(() => clearInterval(poll));
  cleanups.push(installAutosave(controller.rememberedSession));

  // Start-up: the service stops any session left from an earlier page, then warms up; a page
  // loaded again after its web process ended resumes the live session instead.
  const recovery = takeRecovery();
  if (recovery) controller.resumeSession(recovery);
  else {
    noteLiveSession(null);
    void Promise.resolve(live.stopAudioSession()).catch(() => undefined);
  }
  const prefetch = () => void Promise.resolve(live.prefetchSpeechGrant()).catch(() => undefined);
  const warmup = setTimeout(prefetch, 800);
  cleanups.push(() => clearTimeout(warmup));
  window.addEventListener("focus", prefetch);
  cleanups.push(() => window.removeEventListener("focus", prefetch));
  void loadGlobalCombos(globalCombos);
  controller.loadAtStart();

  return () => {
    for (const cleanup of cleanups.reverse()) cleanup();
    // Leaving the view (sign-out) must not leave the speech session or its warm-up running.
    void Promise.resolve(live.stopSpeechSession(false)).catch(() => undefined);
    live.setMicSessionActive(false);
  };
}
