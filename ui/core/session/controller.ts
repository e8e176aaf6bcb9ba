// The live session controller: starting and ending the session, the silence pause, the
// workspace actions with their confirmation, the microphone toggle, shortcuts and the cue
// trigger, the one entry point of every cue. Views call its operations; what they change lives
// in the store. The app's composition root makes the one controller of the running app.
import { signOut } from "../../account/backend/auth_session";
import { loadModesAtStart } from "../../cue/modes/mode_api";
import { splitQuestion } from "../../cue/request/question_splitter";
import { askAgainInput, type CueRequest, type CueRunInput, type CueSource } from "../../cue/run/cue_request";
import type { CueEngine } from "../../cue/run/cue_run";
import { ScreenCapture } from "../../cue/screen/screen_action";
import { isDesktop, strictCall } from "../platform/bridge";
import { loadProfileAndGuide } from "../onboarding/onboarding_start";
import { toggleInvisibleMode } from "../overlay/capture_status";
import { moveWindowBy } from "../overlay/move_window";
import { systemCheckErrors } from "../settings/start_check";
import { useStore } from "../store";
import { currentHotkeyReport, shortcutName } from "./hotkey_names";
import { cueInFlight } from "../store/cue_slice";
import { reportError, reportEvent } from "../telemetry";
import { saveTurns } from "../turns/save_session";
import { adoptSessionId, currentSessionId, newSessionId } from "../turns/session_id";
import { closeApp } from "../window_control";
import { dispatchUiEvent, dispatchWorkspaceAction, uiEvents, type WorkspaceAction } from "../window_events";
import type { LiveLink } from "./live_link";
import { noteLiveSession, type Recovery } from "./recovery";
import { SilenceWatchdog } from "./silence_watchdog";

export const noVoiceText = "No voice detected. Speak or type a question, then get a Cue.";
const listeningText = "Listening for a Cue";

const store = () => useStore.getState();

export interface SessionControllerParts {
  live: LiveLink;
  cue: CueEngine;
  /** The clock of the silence watchdog and of every trigger time. */
  now: () => number;
}

export type SessionController = ReturnType<typeof createSessionController>;

export function createSessionController({ live, cue, now }: SessionControllerParts) {
  let rememberedSessionId: string | null = null;
  let polling = false;
  const watchdog = new SilenceWatchdog(now());
  const screen = new ScreenCapture();
  const liveLink = () => live;

  /** The interview session id of the running (or last) session. */
  function rememberedSession(): string | undefined {
    return rememberedSessionId ?? undefined;
  }

  /** Leave compact mode and open the reading panel. */
  function revealPanel(): void {
    store().setCompact(false);
    store().setPanelOpen(true);
  }

  function startListening(): void {
    const link = liveLink();
    void Promise.resolve(link.startSpeechSession()).catch((error: unknown) =>
      console.warn("[session] speech session did not start", error),
    );
    void Promise.resolve(link.startAudioSession()).catch(() => undefined);
  }

  function startNow(): void {
    store().setTurns([]);
    beginSession(currentSessionId());
  }

  /** A live session the page was showing before its web process ended, with its turns. */
  function resumeSession({ sessionId, turns }: Recovery): void {
    adoptSessionId(sessionId);
    store().setTurns(turns);
    beginSession(sessionId);
  }

  function beginSession(sessionId: string): void {
    const state = store();
    rememberedSessionId = sessionId;
    noteLiveSession(sessionId);
    watchdog.reset(now());
    state.setPaused(false);
    state.setSessionLive(true);
    state.setStatus("listening", listeningText);
    reportEvent({
      eventType: "session_start",
      sessionId: rememberedSessionId,
      metadata: { mode: state.mode.name, smart_mode: state.smartMode, compact: state.compact },
    });
    if (isDesktop()) {
      // The check only warns; the session runs either way.
      systemCheckErrors()
        .then((problems) => {
          const first = problems[0];
          if (!first || !store().sessionLive) return;
          store().setStatus("warn", first.title);
          store().showError(`${first.title}. Open Help → System check for recovery steps.`);
        })
        .catch((error: unknown) => console.warn("[session] system check failed", error));
    }
    startListening();
  }

  /** The Start button: asks first when something from before would be replaced. */
  function pressStart(): void {
    const state = store();
    if (state.ending) return;
    if (state.saveFailed || state.turns.length > 0) dispatchWorkspaceAction("start");
    else startNow();
  }

  /** Ends the session; true when the turns were saved (or there was nothing to save). */
  async function endSession(discard = false): Promise<boolean> {
    const state = store();
    const turns = state.turns;
    const sessionId = rememberedSessionId ?? currentSessionId();
    state.setFeedbackSessionId(sessionId);
    const wasLive = state.sessionLive;
    noteLiveSession(null);
    state.setSessionLive(false);
    state.setPaused(false);
    watchdog.reset(now());
    const link = liveLink();
    try {
      await link.stopSpeechSession(true);
    } catch (error) {
      console.warn("[session] speech session did not stop cleanly", error);
    }
    await Promise.resolve(link.stopAudioSession()).catch(() => undefined);
    let saved = !discard || turns.length === 0;
    if (!discard && turns.length > 0) {
      try {
        await saveTurns(turns, { sessionId, status: "completed" });
      } catch (error) {
        reportError("HY-HIST-001", error);
        saved = false;
      }
    }
    if (wasLive) reportEvent({ eventType: "session_end", sessionId, metadata: { turns: turns.length } });
    store().setSaveFailed(!saved);
    if (saved) store().setStatus("ready", "Interview session ended and saved to history.");
    else if (discard) store().setStatus("ready", "Session ended without saving to history.");
    else store().setStatus("warn", "Session ended, but history could not be saved (HY-HIST-001).");
    if (saved && currentSessionId() === sessionId) newSessionId();
    return saved;
  }

  function needsConfirmation(action: WorkspaceAction): boolean {
    const state = store();
    return (
      state.sessionLive ||
      cueInFlight(state) ||
      state.turns.length > 0 ||
      state.contextName !== null ||
      state.contextText !== "" ||
      state.screenshot !== null ||
      action === "reset" ||
      action === "clear-captions"
    );
  }

  function onWorkspaceAction(action: WorkspaceAction): void {
    const state = store();
    if (state.ending) return;
    state.setDiscardConfirm(false);
    state.setMoreOpen(false);
    state.setCompact(false);
    if (needsConfirmation(action)) state.setPendingAction(action);
    else void performAction(action);
  }

  function clearCaptions(): void {
    const link = liveLink();
    link.clearLiveTranscription();
    link.clearMicSessionText();
    link.clearMicSession();
    link.clearDualAudio();
  }

  async function performAction(action: WorkspaceAction): Promise<void> {
    switch (action) {
      case "close":
        closeApp();
        return;
      case "signout":
        signOut();
        return;
      case "reset": {
        store().resetWorkspace();
        rememberedSessionId = null;
        liveLink().clearMicSessionText();
        liveLink().clearLiveTranscription();
        store().setSaveFailed(false);
        return;
      }
      case "start":
        startNow();
        return;
      case "clear-captions":
        clearCaptions();
        return;
      case "stop":
        return;
    }
  }

  /** The dialog's confirm buttons: save (or retry), or with `discard` end without saving. */
  async function confirmPending(discard = false): Promise<void> {
    const state = store();
    const action = state.pendingAction;
    if (!action || state.ending || cueInFlight(state)) return;
    state.setEnding(true);
    try {
      if (action !== "clear-captions") {
        const saved = await endSession(discard);
        // The dialog stays open, now offering to retry or discard.
        if (!saved && !discard) return;
        if (discard) {
          store().setSaveFailed(false);
          newSessionId();
        }
      }
      await performAction(action);
      store().setPendingAction(null);
      store().setDiscardConfirm(false);
      const feedbackId = store().feedbackSessionId;
      if (action === "stop" && store().turns.length > 0 && feedbackId) {
        store().openSessionFeedback(feedbackId);
      }
    } catch (error) {
      reportError("HY-HIST-001", error);
      store().setSaveFailed(true);
    } finally {
      store().setEnding(false);
    }
  }

  /** "Discard instead…" first asks once more; the second press discards. */
  function pressDiscard(): void {
    const state = store();
    if (state.ending || cueInFlight(state)) return;
    if (!state.discardConfirm) state.setDiscardConfirm(true);
    else void confirmPending(true);
  }

  function cancelConfirmation(): void {
    const state = store();
    if (state.ending) return;
    state.setPendingAction(null);
    state.setDiscardConfirm(false);
  }

  function toggleMic(fromButton: boolean): void {
    const state = store();
    if (!state.sessionLive) return;
    const on = !state.micOn;
    state.setMic(on);
    if (fromButton)
      reportEvent({ eventType: "admin_action", metadata: { action: "mic_toggled", mic_on: on } });
  }

  // Silence watchdog ------------------------------------------------------------------------------

  function pauseForSilence(): void {
    const state = store();
    state.setPaused(true);
    state.setStatus("warn", "Audio paused after five minutes without speech.");
    revealPanel();
    const link = liveLink();
    void Promise.resolve(link.stopSpeechSession(false)).catch(() => undefined);
    void Promise.resolve(link.stopAudioSession()).catch(() => undefined);
  }

  async function pollSilence(): Promise<void> {
    const before = store();
    if (!before.sessionLive || before.paused || polling) return;
    polling = true;
    try {
      const reading = await liveLink()
        .fetchLevels()
        .catch(() => null);
      const state = store();
      if (!state.sessionLive || state.paused) return;
      const speaking =
        reading && typeof reading.sys_speaking === "boolean"
          ? reading.mic_speaking === true || reading.sys_speaking
          : state.liveInterviewerSpeaking || state.liveCandidateSpeaking;
      const caption = `${state.liveInterviewerText}\n${state.liveCandidateText}`;
      if (watchdog.observe({ now: now(), speaking, caption, lastVoiceAt: reading?.last_voice_at })) {
        pauseForSilence();
      }
    } finally {
      polling = false;
    }
  }

  /** "Don't stop the session". */
  function keepSessionAfterPause(): void {
    const state = store();
    if (!state.paused) return;
    state.setPaused(false);
    watchdog.reset(now());
    state.setStatus("listening", listeningText);
    startListening();
  }

  /** "Yes, stop the session". */
  async function stopSessionAfterPause(): Promise<void> {
    const state = store();
    if (state.ending) return;
    state.setPaused(false);
    state.setEnding(true);
    try {
      await endSession(false);
    } finally {
      store().setEnding(false);
    }
  }

  // Cue trigger -----------------------------------------------------------------------------------

  const bigClip = (clip: Blob | null): clip is Blob => clip !== null && clip.size > 44;

  async function waitForCaption(limitMs: number): Promise<void> {
    const end = now() + limitMs;
    while (now() < end) {
      const { liveInterviewerText, liveCandidateText } = store();
      if (liveInterviewerText.trim() !== "" || liveCandidateText.trim() !== "") return;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  type AskAgain = Extract<CueRequest, { trigger: "regenerate" | "expand" }>;
  const isAskAgain = (request: CueRequest): request is AskAgain =>
    request.trigger === "regenerate" || request.trigger === "expand";

  /** Every cue starts here: the hotkey, Get Cue, a typed question, a screen cue, Regenerate, Expand. */
  async function askForCue(request: CueRequest): Promise<void> {
    const state = store();
    if (cueInFlight(state)) return;
    if (!state.sessionLive && request.trigger !== "regenerate" && request.trigger !== "expand") {
      state.setStatus("warn", "Click 'Start Session' first to begin listening.");
      return;
    }
    if (state.paused) {
      state.setStatus("warn", "Audio is paused. Choose whether to continue the session.");
      return;
    }
    state.setCuePhase("gathering");
    try {
      const input = isAskAgain(request)
        ? askAgainInput(request.turn, request.trigger === "expand")
        : await gather(request);
      if (input) await cue.run(input);
    } finally {
      if (store().cuePhase === "gathering") store().setCuePhase("idle");
    }
  }

  // What a new cue asks: the typed text or the captions, the screenshot, and backup clips.
  async function gather(request: Exclude<CueRequest, AskAgain>): Promise<CueRunInput | null> {
    const hotkeyAt = request.hotkeyAt ?? now();
    const capture = screen.pending();
    if (capture) await capture.catch(() => null);
    const link = liveLink();
    const typed = request.trigger === "typed" ? request.typedText.trim() : "";
    let interviewerCaption = store().liveInterviewerText.trim();
    let userCaption = store().liveCandidateText.trim();
    const screenshot =
      request.trigger === "screen" ? request.screenshot : store().screenArmed ? store().screenshot : null;

    if (!screenshot && typed === "" && interviewerCaption === "" && userCaption === "") {
      const speaking = store().liveInterviewerSpeaking || store().liveCandidateSpeaking;
      if (speaking || link.isDirectSpeechLive()) {
        link.flushLiveTranscription();
        await waitForCaption(speaking ? 420 : 240);
        interviewerCaption = store().liveInterviewerText.trim();
        userCaption = store().liveCandidateText.trim();
      }
    }

    const mic = link.micSessionText();
    const spoken = (mic.lastText.trim() || mic.displayedText.trim() || userCaption).trim();
    let question: string;
    let userText: string;
    let source: CueSource;
    if (screenshot) {
      question = typed;
      userText = "";
      source = "screen";
    } else {
      question = typed || interviewerCaption;
      userText = spoken;
      source = typed ? "typed" : "mic";
    }
    if (question === "" && userText !== "") {
      const split = splitQuestion(userText);
      if (split.interviewer !== "") {
        question = split.interviewer;
        userText = split.user;
      }
    }

    const streams = link.getDirectStreamState();
    if (question === "" && userText === "" && !screenshot && link.isDirectSpeechLive()) {
      store().showError(null);
      revealPanel();
      store().setStatus("warn", noVoiceText);
      return null;
    }

    let audioWav: Blob | null = null;
    let sysWav: Blob | null = null;
    if (
      question === "" &&
      !(screenshot && streams.interviewer) &&
      (userText === "" || !streams.interviewer)
    ) {
      const clips = await link.getDualWavs().catch(() => ({ mic: null, sys: null }));
      if (store().transcribeMic && bigClip(clips.mic)) audioWav = clips.mic;
      if (bigClip(clips.sys)) sysWav = clips.sys;
    }
    if (question === "" && userText === "" && !screenshot && !audioWav && !sysWav) {
      revealPanel();
      store().setStatus("warn", noVoiceText);
      return null;
    }
    return {
      interviewerText: question,
      candidateText: userText,
      source,
      screenshot,
      audioWav,
      sysWav,
      hotkeyAt,
    };
  }

  /** The "screen" action: capture the screen, then ask about it through the trigger. */
  async function screenCue(): Promise<void> {
    const state = store();
    if (!state.sessionLive) {
      state.setStatus(
        "warn",
        `Start a session first, then press ${shortcutName(currentHotkeyReport(), "screen", "tight").text}.`,
      );
      return;
    }
    // Refused before capturing, as the trigger would refuse the cue.
    if (state.paused) {
      state.setStatus("warn", "Audio is paused. Choose whether to continue the session.");
      return;
    }
    if (screen.pending() || cueInFlight(state)) return;
    const image = await screen.take();
    if (image) await askForCue({ trigger: "screen", screenshot: image });
  }

  // Shortcut dispatch -----------------------------------------------------------------------------

  const moves: Record<string, [number, number]> = {
    "move-left": [-45, 0],
    "move-right": [45, 0],
    "move-up": [0, -45],
    "move-down": [0, 45],
  };

  function dispatchShortcut(action: string, native: boolean): void {
    reportEvent({
      eventType: "shortcut_triggered",
      metadata: { shortcut: action, type: native ? "native" : "browser_key" },
    });
    const state = store();
    switch (action) {
      case "assist":
        void askForCue({ trigger: "hotkey" });
        return;
      case "mic":
        toggleMic(false);
        return;
      case "screen":
        void screenCue();
        return;
      case "smart":
        state.setSmartMode(!state.smartMode);
        state.setStatus("ready", state.smartMode ? "Smart Mode off" : "Smart Mode on · makes Cues slower");
        return;
      case "invisible":
        void toggleInvisibleMode();
        return;
      case "context":
        dispatchUiEvent(uiEvents.context);
        return;
      case "composer":
        state.setComposerOpen(!state.composerOpen);
        return;
      case "mode":
        state.setModeOpen(true);
        return;
      case "shortcuts":
        state.setShortcutsOpen(true);
        return;
      case "reset":
        dispatchWorkspaceAction("reset");
        return;
      case "autofollow":
        state.setAutoFollow(!state.autoFollow);
        return;
      case "zoom-in":
        state.setZoom(state.zoom + 10);
        return;
      case "zoom-out":
        state.setZoom(state.zoom - 10);
        return;
      case "zoom-reset":
        state.resetZoom();
        return;
      case "logout":
        dispatchWorkspaceAction("signout");
        return;
      case "kill":
        // No confirmation and no final save; without the shell, closing the page is all there is.
        strictCall("kill_app").catch(() => window.close());
        return;
    }
    const move = moves[action];
    if (move && !native) void moveWindowBy(move[0], move[1]);
  }

  /** Escape closes the first open panel, unless a modal dialog has the keyboard. */
  function closeOnEscape(): boolean {
    if (document.querySelector('[aria-modal="true"], [data-modal="true"]')) return false;
    const state = store();
    if (state.shortcutsOpen) state.setShortcutsOpen(false);
    else if (state.composerOpen) state.setComposerOpen(false);
    else if (state.modeOpen) state.setModeOpen(false);
    else if (state.moreOpen) state.setMoreOpen(false);
    else if (state.diagnosticsOpen) state.setDiagnosticsOpen(false);
    else return false;
    return true;
  }

  return {
    rememberedSession,
    startNow,
    resumeSession,
    pressStart,
    endSession,
    onWorkspaceAction,
    performAction,
    confirmPending,
    pressDiscard,
    cancelConfirmation,
    toggleMic,
    pollSilence,
    keepSessionAfterPause,
    stopSessionAfterPause,
    askForCue,
    screenCue,
    dispatchShortcut,
    closeOnEscape,
    /** The start-up steps other areas own; failures are reported, never thrown. */
    loadAtStart(): void {
      loadModesAtStart().catch((error: unknown) => reportError("HY-SRV-002", error));
      loadProfileAndGuide().catch((error: unknown) => console.warn("[session] profile did not load", error));
    },
  };
}
