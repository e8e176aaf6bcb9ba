// Wires the controller to its inputs for the life of the main overlay view: workspace actions,
// the shell's global shortcuts, page keys, the silence poll, autosave and the start-up steps.
import { isDesktop, listenShell, shellEvents, tolerantCall } from "../bridge";
import { useStore } from "../store";
import { reportError } from "../telemetry";
import { installAutosave } from "../turns/autosave";
import { listenUiEvent, uiEvents, type WorkspaceAction } from "../window_events";
import { controllerHooks } from "./controller_hooks";
import {
  closeOnEscape,
  dispatchShortcut,
  onWorkspaceAction,
  pollSilence,
  resumeSession,
  rememberedSession,
} from "./controller";
import { liveLink } from "./live_link";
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

/** Combinations the shell registered globally; the page leaves those to the shell. */
const globalCombos = new Set<string>();

export async function loadGlobalCombos(): Promise<void> {
  globalCombos.clear();
  if (!isDesktop()) return;
  const report = await tolerantCall("get_hotkey_report");
  for (const entry of report ?? []) if (entry.registered) globalCombos.add(entry.combo);
}

export function onPageKey(event: KeyboardEvent): void {
  if (event.key === "Escape") {
    closeOnEscape();
    return;
  }
  const match = matchShortcut(event);
  if (!match) return;
  event.preventDefault();
  event.stopPropagation();
  if (runsInPage(match, event, globalCombos)) dispatchShortcut(match.row.action, false);
}

export function installSessionController(): () => void {
  const cleanups: (() => void)[] = [];
  cleanups.push(
    listenUiEvent(uiEvents.workspaceAction, (detail) => {
      if (typeof detail === "string" && workspaceActions.has(detail as WorkspaceAction)) {
        onWorkspaceAction(detail as WorkspaceAction);
      }
    }),
  );
  cleanups.push(
    listenShell(shellEvents.shortcut, (payload) => {
      const action = typeof payload === "string" ? payload.trim() : "";
      if (action !== "") dispatchShortcut(action, true);
    }),
  );
  window.addEventListener("keydown", onPageKey, true);
  cleanups.push(() => window.removeEventListener("keydown", onPageKey, true));

  const poll = setInterval(() => void pollSilence(), silencePollMs);
  cleanups.push(() => clearInterval(poll));
  cleanups.push(installAutosave(rememberedSession));

  // Start-up: the service stops any session left from an earlier page, then warms up; a page
  // loaded again after its web process ended resumes the live session instead.
  const recovery = takeRecovery();
  if (recovery) resumeSession(recovery);
  else {
    noteLiveSession(null);
    void Promise.resolve(liveLink().stopAudioSession()).catch(() => undefined);
  }
  const prefetch = () => void Promise.resolve(liveLink().prefetchSpeechGrant()).catch(() => undefined);
  const warmup = setTimeout(prefetch, 800);
  cleanups.push(() => clearTimeout(warmup));
  window.addEventListener("focus", prefetch);
  cleanups.push(() => window.removeEventListener("focus", prefetch));
  void loadGlobalCombos();
  controllerHooks()
    .loadModes()
    .catch((error: unknown) => reportError("HY-SRV-002", error));
  controllerHooks()
    .loadProfileAndGuide()
    .catch((error: unknown) => console.warn("[session] profile did not load", error));

  return () => {
    for (const cleanup of cleanups.reverse()) cleanup();
    // Leaving the view (sign-out) must not leave the speech session running.
    if (useStore.getState().sessionLive)
      void Promise.resolve(liveLink().stopSpeechSession(false)).catch(() => undefined);
  };
}
