// askCue: one cue request from its input to a cue result, with the few retries the backend may
// ask for. It never raises; every failure is a result with ok false.
import { appRequestHeaders } from "../../account/backend/app_headers";
import { asRecord, readBody } from "../../account/backend/answer_body";
import { sessionExpiredText } from "../../account/backend/app_action";
import { ensureFresh, refresh } from "../../account/backend/auth_session";
import { backendUrl, functionPaths } from "../../account/backend/backend_contract";
import { getAccessToken, getRefreshToken } from "../../account/backend/token_store";
import { readString, storageKeys } from "../../core/platform/storage";
import { useStore } from "../../core/store";
import type { CustomTool, Mode } from "../../core/store_types";
import { reportEvent } from "../../core/telemetry";
import { dispatchUiEvent, uiEvents } from "../../core/window_events";
import type { LegacyHistoryEntry, RecentTurn, RetrievedEvidence } from "../memory/conversation_context";
import { defaultFailureText, failure, type CueResult } from "../stream/cue_result";
import { readAnswerJson } from "../stream/json_reader";
import { readAnswerStream, type StreamCallbacks } from "../stream/stream_reader";
import { StallWatch, stalledCode, stalledText, type CueLimits } from "../stream/stall_watch";
import { contextToolList, toolSelection, type ModeSource } from "./context_tools";
import { buildCueForm, contextFingerprint, hasAudio, type FormParts, type FormVariant } from "./cue_form";
import { withLanguageDirective } from "./prompt_text";
import { needsWebSearch } from "./web_search";

export interface CueRequestInput extends StreamCallbacks {
  requestId: string;
  question: string;
  userText: string;
  screenshot?: string | null;
  micWav?: Blob | Uint8Array | null;
  sysWav?: Blob | Uint8Array | null;
  history?: Partial<LegacyHistoryEntry & { question: string; userText: string; response: string }>[];
  hotMemory?: string;
  topicIndex?: string;
  recentTurns?: RecentTurn[];
  retrievedEvidence?: RetrievedEvidence[];
  candidateProfile?: string;
  contextText?: string;
  modePrompt: string;
  sources?: ModeSource[];
  smartMode?: boolean;
  webTools?: boolean;
  expand?: boolean;
  signal?: AbortSignal;
  /** The idle time-out and the deadline that end a stalled answer. */
  limits: CueLimits;
  onMark?: (mark: string, at: number) => void;
  /** The active mode and custom tools decide the tool selection; the store's when not given. */
  mode?: Pick<Mode, "tool_ids"> | null;
  tools?: CustomTool[];
  language?: string;
}

export const nothingToAskText =
  "Type an interviewer question, speak into the microphone, or capture the screen first.";
export const promptTooLongText =
  "Mode instructions exceed 12,000 characters. Shorten the instructions or put reference material in attached documents.";
const maxPrompt = 12_000;

// Page-wide request state lives in the store: the context reference the backend confirmed, and
// which endpoint answers cues.
const store = () => useStore.getState();

function endpointPath(): string {
  return store().cueEndpoint === "app-api" ? functionPaths.appApi : functionPaths.interviewProxy;
}

export function cueRequestState(): { confirmedContextRef: string; endpoint: string } {
  return { confirmedContextRef: store().confirmedContextRef, endpoint: endpointPath() };
}

function stripDataUrl(screenshot: string | null | undefined): string {
  const value = screenshot ?? "";
  const comma = value.indexOf(",");
  return (comma >= 0 && value.startsWith("data:") ? value.slice(comma + 1) : value).trim();
}

function asBlob(clip: Blob | Uint8Array | null | undefined): Blob | null {
  if (!clip) return null;
  if (clip instanceof Blob) return clip;
  return new Blob([clip as Uint8Array<ArrayBuffer>], { type: "audio/wav" });
}

function isAbort(error: unknown, signal?: AbortSignal): boolean {
  return signal?.aborted === true || (error instanceof Error && error.name === "AbortError");
}

async function errorCodeOf(response: Response): Promise<{ code: string; error: unknown }> {
  const body = asRecord(await readBody(response.clone())) ?? {};
  const errorObject = asRecord(body.error);
  const code = errorObject ? errorObject.code : body.code;
  return { code: typeof code === "string" ? code : "", error: body.error };
}

export async function askCue(input: CueRequestInput): Promise<CueResult> {
  const question = (input.question ?? "").trim();
  const userText = (input.userText ?? "").trim();
  const screenshot = stripDataUrl(input.screenshot);
  const micWav = asBlob(input.micWav);
  const sysWav = asBlob(input.sysWav);
  if (!question && !userText && !screenshot && !hasAudio(micWav) && !hasAudio(sysWav)) {
    return failure(nothingToAskText);
  }
  const started = Date.now();
  const watch = new StallWatch(input.limits, input.signal);
  try {
    await ensureFresh();
    const history = (input.history ?? []).slice(-5).map((entry) => ({
      interviewer: entry.interviewer ?? entry.question ?? "",
      user: entry.user ?? entry.userText ?? "",
      answer: entry.answer ?? entry.response ?? "",
    }));
    const selection = toolSelection(input.mode, input.tools ?? []);
    const heuristic = input.webTools ?? needsWebSearch([question, userText].filter(Boolean).join(" "));
    const webTools = selection.webSearchAllowed && heuristic && !screenshot;
    const webSearchAllowed = selection.webSearchAllowed && !screenshot;
    const candidateProfileIn = input.candidateProfile ?? "";
    const tools = contextToolList(
      selection,
      candidateProfileIn,
      input.contextText ?? "",
      input.sources ?? [],
    );
    const toolsJson = JSON.stringify(tools);
    const prompt = withLanguageDirective(input.modePrompt ?? "", input.language ?? "en");
    if (prompt.length > maxPrompt) return failure(promptTooLongText, "request_too_large");
    const candidateProfile = selection.resumeAllowed ? candidateProfileIn : "";
    const startTime = Date.now();
    const sessionId = readString(storageKeys.activeSessionId, "session") ?? "";
    const fingerprint = await contextFingerprint(toolsJson, prompt, candidateProfile);
    reportEvent({
      eventType: "cue_request",
      severity: "info",
      metadata: {
        has_question: question !== "",
        has_user_text: userText !== "",
        has_screenshot: screenshot !== "",
        smart_mode: input.smartMode === true,
      },
    });
    const parts: FormParts = {
      question,
      userText,
      screenshot,
      smartMode: input.smartMode === true,
      webTools,
      webSearchAllowed,
      expand: input.expand === true,
      fingerprint,
      confirmedRef: store().confirmedContextRef,
      contextToolsJson: toolsJson,
      prompt,
      candidateProfile,
      historyJson: JSON.stringify(history),
      hotMemory: input.hotMemory ?? "",
      recentTurns: input.recentTurns ?? [],
      retrievedEvidence: input.retrievedEvidence ?? [],
      topicIndex: input.topicIndex ?? "",
      sessionId,
      micWav,
      sysWav,
    };

    const send = async (variant: FormVariant): Promise<Response> => {
      const form = buildCueForm({ ...parts, confirmedRef: store().confirmedContextRef }, variant);
      const headers = appRequestHeaders({
        action: "interview",
        accessToken: getAccessToken(),
        requestId: input.requestId,
        startTime,
        multipart: true,
      });
      input.onMark?.("fetch_start", Date.now());
      const sent = fetch(backendUrl(endpointPath()), {
        method: "POST",
        headers,
        body: form,
        signal: watch.signal,
      });
      const response = await Promise.race([sent, watch.stalled]);
      if (response === "stalled") throw new Error(stalledText);
      watch.touch();
      input.onMark?.("response_headers", Date.now());
      const ref = (response.headers.get("x-context-ref") ?? "").trim().toLowerCase();
      if (ref !== "" && ref === fingerprint) store().setConfirmedContextRef(ref);
      return response;
    };

    const streamRequest = { ...input, smartMode: parts.smartMode, hasScreenshot: screenshot !== "", watch };
    const read = (response: Response) =>
      (response.headers.get("content-type") ?? "").includes("text/event-stream")
        ? readAnswerStream(response, streamRequest, startTime, userText, question)
        : readAnswerJson(response, streamRequest, startTime, input.requestId);

    let response = await send("first");
    if (response.status === 400 && parts.expand) {
      store().clearConfirmedContext();
      response = await send("inline-expand");
    }
    if (response.status === 401 && store().cueEndpoint === "interview-proxy") {
      const { code, error } = await errorCodeOf(response);
      if (error === "Unauthorized" && code === "session_expired") {
        store().switchToAppApi();
        store().clearConfirmedContext();
        response = await send("full");
      }
    }
    if (response.status === 409 && (await errorCodeOf(response)).code === "context_missing") {
      store().clearConfirmedContext();
      response = await send("full");
    }
    if ((response.headers.get("content-type") ?? "").includes("text/event-stream"))
      return await read(response);
    if (response.status === 401) {
      if (!(await refresh())) {
        if (!getRefreshToken()) dispatchUiEvent(uiEvents.logout);
        return failure(sessionExpiredText, "session_expired");
      }
      return await read(await send("full"));
    }
    return await read(response);
  } catch (error) {
    if (watch.hasStalled) return failure(stalledText, stalledCode, input.requestId);
    if (isAbort(error, input.signal)) return { ...failure("Cancelled", "client_cancelled"), aborted: true };
    console.error("[desktop-server] askCue failed:", error);
    const message = error instanceof Error && error.message ? error.message : defaultFailureText;
    reportEvent({
      eventType: "error",
      severity: "error",
      errorCode: "CUE_REQUEST_FAILED",
      errorMessage: message,
      latencyMs: Date.now() - started,
    });
    return failure(message, error instanceof TypeError ? "network_error" : "", input.requestId);
  } finally {
    watch.stop();
  }
}
