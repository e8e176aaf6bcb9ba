// The cue run: opens a pending turn, measures latency, asks for the cue, keeps the turn and the
// interview memory current while the answer streams, then stores the finished turn or shows the
// failure. One runs at a time, and every run ends (see StallWatch).
import { randomRequestId } from "../../account/backend/app_headers";
import { getAccessToken } from "../../account/backend/token_store";
import { readString, storageKeys } from "../../core/platform/storage";
import { useStore } from "../../core/store";
import type { Turn } from "../../core/store_types";
import { reportEvent } from "../../core/telemetry";
import { newTurn } from "../../core/turns/turn";
import { StreamingAnswer } from "../display/streaming_answer";
import { blocksOfCleaned } from "../display/answer_blocks";
import { buildContext } from "../memory/conversation_context";
import { updateMemoryFromTranscript } from "../memory/interview_memory";
import type { ModeSource } from "../request/context_tools";
import { askCue } from "../request/ask_cue";
import { modePrompt } from "../request/prompt_text";
import { splitQuestion } from "../request/question_splitter";
import { needsWebSearch } from "../request/web_search";
import { defaultFailureText, supportReference, type CueResult } from "../stream/cue_result";
import type { CueLimits } from "../stream/stall_watch";
import type { CueRunInput } from "./cue_request";
import { LatencyRecord, uploadLatency } from "./latency_record";
import { firstTokenText, latencyText } from "./turn_decoration";

export type { CueRunInput, CueSource } from "./cue_request";

/** What the cue run needs from the live pipeline; the app's composition root passes the real one. */
export interface CueInputs {
  /** End of the interviewer's last speech, epoch ms, or null when unknown. */
  speechEndAt: () => number | null;
  /** Time of the last final interviewer transcript, epoch ms, or null. */
  lastFinalAt: () => number | null;
  /** The service may deliver the asked question again after the clear: drop it for a while. */
  suppressEcho: (interviewerText: string) => void;
  currentMicClip: () => Blob | null;
  /** The recorder's text and clip, both captions (here and on the audio service), its clip buffers. */
  clearInputs: () => void;
}

export interface CueEngineParts {
  inputs: CueInputs;
  limits: CueLimits;
}

export interface CueEngine {
  run: (input: CueRunInput) => Promise<void>;
}

const noVoiceNotice = "No voice detected. Speak or type a question, then get a Cue.";

function isNoSpeech(code: string, text: string): boolean {
  return code === "no_speech" || /no speech|no voice/i.test(text);
}

function clipBytes(clip: Blob | null | undefined): number {
  return clip ? clip.size : 0;
}

function withoutAnswer(turn: Turn): Turn {
  return { ...turn, aiAnswer: "", ai_answer: "", response: "", latency: "…", blocks: [] };
}

function sameText(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

function costInr(metrics: Record<string, unknown> | undefined): number | undefined {
  if (!metrics) return undefined;
  if (typeof metrics.cost_inr === "number") return metrics.cost_inr;
  if (typeof metrics.cost_usd !== "number") return undefined;
  const rate = typeof metrics.exchange_rate === "number" ? metrics.exchange_rate : 95.81;
  return Math.round(metrics.cost_usd * rate * 10_000) / 10_000;
}

function number(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function expandOverlay(): void {
  useStore.getState().setCompact(false);
  useStore.getState().setPanelOpen(true);
}

/** A question heard only in the user's words: its interviewer part, when it has one. */
function splitHeard(words: string): { question: string; candidate: string } | null {
  const split = splitQuestion(words);
  return split.interviewer ? { question: split.interviewer, candidate: split.user } : null;
}

export function createCueEngine({ inputs, limits }: CueEngineParts): CueEngine {
  return { run: (input) => runCue(input, inputs, limits) };
}

async function runCue(input: CueRunInput, inputs: CueInputs, limits: CueLimits): Promise<void> {
  const store = useStore.getState;
  if (store().cuePhase === "answering") return;
  store().setCuePhase("answering");
  // A reset, sign-out or account switch meanwhile: this cue's result belongs to nobody.
  const epoch = store().workspaceEpoch;
  const cancel = new AbortController();
  const stale = () => store().workspaceEpoch !== epoch;
  const unsubscribe = useStore.subscribe((state) => {
    if (state.workspaceEpoch !== epoch) cancel.abort();
  });
  const requestId = randomRequestId();
  const latency = new LatencyRecord(requestId);
  const hotkeyAt = input.hotkeyAt ?? Date.now();
  for (const [mark, at] of [
    ["speech_end", inputs.speechEndAt()],
    ["stt_final", inputs.lastFinalAt()],
  ] as const) {
    if (at && at <= hotkeyAt && hotkeyAt - at < 30_000) latency.mark(mark, at);
  }
  latency.mark("hotkey", hotkeyAt);

  const interviewerText = (input.interviewerText ?? "").trim();
  const candidateText = (input.candidateText ?? "").trim();
  if (interviewerText) inputs.suppressEcho(interviewerText);
  const replaced = input.replaceId
    ? (store().turns.find((turn) => turn.id === input.replaceId) ?? null)
    : null;
  const turnId = input.replaceId ?? crypto.randomUUID();
  const micWav = input.audioWav === undefined ? inputs.currentMicClip() : input.audioWav;
  const sysWav = input.sysWav ?? null;
  const screenshot = input.screenshot ?? null;
  const sessionId = readString(storageKeys.activeSessionId, "session");

  reportEvent({
    eventType: "cue_request",
    severity: "info",
    sessionId,
    metadata: {
      requestId,
      source: input.source,
      hasInterviewerText: interviewerText !== "",
      hasCandidateText: candidateText !== "",
      hasScreenshot: !!screenshot,
      hasAudio: clipBytes(micWav) > 44,
    },
  });
  // Read before the captions are cleared, which empties it.
  const speculative = store().speculativelyRetrievedEvidence;
  inputs.clearInputs();
  store().clearLiveTranscript();
  store().setScreenshot(null, false);

  const basis = newTurn({
    id: turnId,
    interviewerText,
    candidateText,
    source: input.source,
    screenshot,
    withAudio: clipBytes(micWav) > 44,
    withSystemClip: clipBytes(sysWav) > 44,
  });
  // A Regenerate or Expand streams into a copy shown in the turn's place; the stored turn keeps
  // its answer until the new one is complete, so autosave never writes it blank.
  let pending: Turn = replaced ? withoutAnswer(replaced) : basis;
  const show = (turn: Turn) => {
    pending = turn;
    if (!stale()) store().setPendingTurn(turn);
  };
  show(pending);
  store().showError(null);
  store().setStatus("working", "Whispering a Cue");

  const putBack = () => {
    store().setPendingTurn(null);
    if (screenshot) store().setScreenshot(screenshot, true);
  };
  // The memory's turn number: a replaced turn keeps its own, a new one comes after the list.
  const turnNumber = (stored: number) => {
    const index = replaced ? store().turns.findIndex((turn) => turn.id === replaced.id) : -1;
    return index >= 0 ? index + 1 : stored;
  };

  try {
    const others = store().turns.filter((turn) => turn.id !== input.replaceId);
    const state = store();
    const context = buildContext(others, interviewerText || candidateText, state.memory, state.contextText);
    const evidence = context.retrievedEvidence.length > 0 ? context.retrievedEvidence : speculative;
    const t0 = Date.now();
    let firstTokenMs: number | null = null;
    const answer = new StreamingAnswer();
    let shownLength = 0;
    latency.mark("llm_request");
    const result: CueResult = await askCue({
      requestId,
      limits,
      signal: cancel.signal,
      onMark: (mark, at) => latency.mark(mark as "fetch_start", at),
      question: interviewerText,
      userText: candidateText,
      history: context.history,
      hotMemory: context.hotMemory,
      topicIndex: context.topicIndex,
      recentTurns: context.recentTurns,
      retrievedEvidence: evidence,
      candidateProfile: context.candidateProfile,
      contextText: state.contextText,
      screenshot,
      modePrompt: modePrompt(state.mode, state.language, state.answerStyle),
      sources: (Array.isArray(state.mode.sources) ? state.mode.sources : []) as ModeSource[],
      mode: state.mode,
      tools: state.tools,
      language: state.language,
      micWav,
      sysWav,
      smartMode: state.smartMode,
      webTools: needsWebSearch([interviewerText, candidateText].filter(Boolean).join(" ")),
      expand: input.expand === true,
      onMeta: (reportedUser, reportedRemote) => {
        let remote = (reportedRemote || interviewerText).trim();
        let user = (reportedUser || candidateText).trim();
        if (!remote && user) {
          const split = splitHeard(user);
          if (split) ({ question: remote, candidate: user } = split);
        }
        if (sameText(remote, user)) user = "";
        if ((remote || user) && !stale()) {
          store().setMemory(
            updateMemoryFromTranscript(store().memory, turnNumber(store().turns.length + 1), remote, user),
          );
        }
        show({
          ...pending,
          interviewerText: remote,
          interviewer_text: remote,
          candidateText: user,
          candidate_text: user,
          transcript: remote || user || pending.transcript,
        });
      },
      onChunk: (text, added) => {
        if (firstTokenMs === null) {
          firstTokenMs = Date.now() - t0;
          latency.mark("first_token");
          requestAnimationFrame(() => latency.mark("first_paint"));
        }
        // A replaced answer arrives whole: start over from it.
        if (shownLength + added.length !== text.length) {
          answer.restartWith(text);
        } else {
          answer.append(added);
        }
        shownLength = text.length;
        const view = answer.view();
        const shownLatency = view.text === "" && view.isThinking ? "Thinking…" : firstTokenText(firstTokenMs);
        show({
          ...pending,
          aiAnswer: view.text,
          ai_answer: view.text,
          response: view.text,
          answer: view.text,
          blocks: view.blocks,
          latency: shownLatency,
          ttft: firstTokenText(firstTokenMs),
          ttftMs: firstTokenMs,
        });
      },
    });

    if (stale()) return;
    if (!result.ok) {
      putBack();
      if (isNoSpeech(result.code, result.error)) {
        store().showError(null);
        expandOverlay();
        store().setStatus("warn", noVoiceNotice);
      } else {
        store().showError(`${result.error} Reference: ${result.reference}`, {
          serverCode: result.code,
          requestId,
        });
        store().setStatus("error", "Something went wrong.");
      }
      return;
    }

    const remote = result.remoteText || interviewerText;
    let user = result.userText || candidateText;
    if (sameText(remote, user)) user = "";
    const metrics = result.metrics;
    const finished: Turn = {
      ...pending,
      interviewerText: remote,
      interviewer_text: remote,
      candidateText: user,
      candidate_text: user,
      aiAnswer: result.text,
      ai_answer: result.text,
      response: result.text,
      answer: result.text,
      question: remote || user,
      transcript: remote || user || result.text || "Interview dialogue",
      blocks: result.blocks.length > 0 ? result.blocks : blocksOfCleaned(result.text),
      latency: latencyText(firstTokenMs, result.latencyMs),
      ttft: firstTokenMs === null ? undefined : firstTokenText(firstTokenMs),
      ttftMs: firstTokenMs ?? undefined,
      metrics,
      cost_usd: number(metrics?.cost_usd),
      cost_inr: costInr(metrics),
      prompt_tokens: number(metrics?.prompt_tokens),
      completion_tokens: number(metrics?.completion_tokens),
      total_tokens: number(metrics?.total_tokens ?? metrics?.tokens),
      audio_seconds:
        Math.round(
          ((number(metrics?.mic_audio_seconds) ?? 0) + (number(metrics?.sys_audio_seconds) ?? 0)) * 100,
        ) / 100,
      expanded: input.expand === true ? true : pending.expanded,
    };
    store().setPendingTurn(null);
    if (replaced && store().turns.some((turn) => turn.id === replaced.id)) store().replaceTurn(finished);
    else store().addTurn(finished);
    store().setMemory(
      updateMemoryFromTranscript(store().memory, turnNumber(store().turns.length), remote, user),
    );
    store().setStatus("ready", "Cue ready");
    reportEvent({
      eventType: "cue_generated",
      severity: "info",
      modelUsed: "qwen3.7-flash",
      provider: "openrouter",
      metadata: { requestId, turnId, source: input.source },
    });
  } catch (error) {
    console.error("[Workspace] submit error:", error);
    if (stale()) return;
    putBack();
    const message = error instanceof Error && error.message ? error.message : defaultFailureText;
    if (isNoSpeech("", message)) {
      store().showError(null);
      expandOverlay();
      store().setStatus("warn", noVoiceNotice);
    } else {
      const reference = supportReference();
      store().showError(`${message} Reference: ${reference}`, { requestId });
      store().setStatus("error", "Something went wrong.");
      reportEvent({
        eventType: "error",
        errorCode: "TURN_SUBMIT_FAILED",
        errorMessage: message,
        metadata: { support_ref: reference, request_id: requestId },
      });
    }
  } finally {
    unsubscribe();
    store().setCuePhase("idle");
    latency.mark("done");
    uploadLatency(latency, getAccessToken());
  }
}
