// The multipart form of a cue request in its three variants, and the fingerprint of its large,
// slowly changing part.
import { expandDirective } from "./prompt_text";

export type FormVariant = "first" | "full" | "inline-expand";

export interface FormParts {
  question: string;
  userText: string;
  screenshot: string;
  smartMode: boolean;
  webTools: boolean;
  webSearchAllowed: boolean;
  expand: boolean;
  fingerprint: string;
  confirmedRef: string;
  contextToolsJson: string;
  prompt: string;
  candidateProfile: string;
  historyJson: string;
  hotMemory: string;
  recentTurns: unknown[];
  retrievedEvidence: unknown[];
  topicIndex: string;
  sessionId: string;
  micWav: Blob | null;
  sysWav: Blob | null;
}

export const maxPromptField = 32_000;

// A clip of 44 bytes or less is a bare WAV header.
export function hasAudio(clip: Blob | null | undefined): clip is Blob {
  return !!clip && clip.size > 44;
}

export function buildCueForm(parts: FormParts, variant: FormVariant): FormData {
  const form = new FormData();
  if (parts.question) form.append("question_text", parts.question);
  if (parts.userText) form.append("user_text", parts.userText);
  form.append("screen_b64", parts.screenshot);
  form.append("smart_mode", String(parts.smartMode));
  form.append("web_tools", String(parts.webTools));
  form.append("web_search_allowed", String(parts.webSearchAllowed));
  if (parts.expand && variant !== "inline-expand") form.append("expand", "true");
  if (variant === "first" && parts.fingerprint !== "" && parts.fingerprint === parts.confirmedRef) {
    form.append("context_ref", parts.fingerprint);
  } else {
    form.append("context_tools", parts.contextToolsJson);
    const prompt =
      variant === "inline-expand"
        ? `${parts.prompt}\n\n${expandDirective}`.slice(0, maxPromptField)
        : parts.prompt;
    form.append("mode_prompt", prompt);
    if (parts.candidateProfile) form.append("candidate_profile", parts.candidateProfile);
  }
  form.append("history", parts.historyJson);
  if (parts.hotMemory) form.append("hot_memory", parts.hotMemory);
  if (parts.recentTurns.length > 0) form.append("recent_turns", JSON.stringify(parts.recentTurns));
  if (parts.retrievedEvidence.length > 0)
    form.append("retrieved_evidence", JSON.stringify(parts.retrievedEvidence));
  if (parts.topicIndex) form.append("topic_index", parts.topicIndex);
  if (parts.sessionId) form.append("session_id", parts.sessionId);
  if (hasAudio(parts.micWav) && parts.userText === "") form.append("mic_audio", parts.micWav, "mic.wav");
  if (hasAudio(parts.sysWav) && parts.question === "") form.append("sys_audio", parts.sysWav, "sys.wav");
  return form;
}

export async function contextFingerprint(
  toolsJson: string,
  prompt: string,
  profile: string,
): Promise<string> {
  try {
    const bytes = new TextEncoder().encode(`${toolsJson}\u0000${prompt}\u0000${profile}`);
    const digest = await crypto.subtle.digest("SHA-256", bytes);
    return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
  } catch (error) {
    console.warn("[cue] context fingerprint unavailable:", error);
    return "";
  }
}
