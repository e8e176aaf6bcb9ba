// What each speaker has said since the last clear, and the intake of the audio service's
// transcripts into it. Captions are written to the store; everything else stays here.
import { useStore } from "../store";
import { mergeRecognition } from "./merge_recognition";
import { stripMarkup } from "./normalized_text";
import { RedeliveryFilter } from "./redelivery_filter";
import { filterForLanguage } from "./script_filter";

export type Speaker = "interviewer" | "candidate";

interface SpeakerText {
  committed: string;
  pending: string;
}

export interface TranscriptInput {
  speaker: string;
  text: string;
  is_final: boolean;
  language?: string;
  timestamp?: number;
}

// A transcript stamped this long before the last clear belongs to the text that was cleared.
export const staleBeforeClearMs = 100;

const texts: Record<Speaker, SpeakerText> = {
  interviewer: { committed: "", pending: "" },
  candidate: { committed: "", pending: "" },
};
let clearEpoch = 0;
let lastInterviewerFinalAt = 0;
let lastInterviewerSpeechEndAt = 0;
let directStream = { interviewer: false, candidate: false };
const redelivery = new RedeliveryFilter();

export function emptySpeakerText(speaker: Speaker): void {
  texts[speaker] = { committed: "", pending: "" };
}

export function emptyLiveTextState(): void {
  emptySpeakerText("interviewer");
  emptySpeakerText("candidate");
}

export function markCleared(now = Date.now()): void {
  clearEpoch = now;
  emptyLiveTextState();
}

export function speakerText(speaker: Speaker): Readonly<SpeakerText> {
  return texts[speaker];
}

export function suppressInterviewerEcho(text: string, windowMs = 3000, now = Date.now()): void {
  redelivery.arm(text, windowMs, now);
}

export function getLastInterviewerFinalAt(): number {
  return lastInterviewerFinalAt;
}

export function getLastInterviewerSpeechEndAt(): number {
  return lastInterviewerSpeechEndAt;
}

export function getDirectStreamState(): { interviewer: boolean; candidate: boolean } {
  return { ...directStream };
}

export function isDirectSpeechLive(): boolean {
  return directStream.interviewer || directStream.candidate;
}

export function setDirectStreamState(interviewer: boolean, candidate: boolean): void {
  directStream = { interviewer, candidate };
}

export function noteInterviewerEndpoint(tSpeechEnd?: number, timestamp?: number, now = Date.now()): void {
  lastInterviewerSpeechEndAt =
    tSpeechEnd !== undefined ? tSpeechEnd * 1000 : timestamp !== undefined ? timestamp * 1000 : now;
}

// Merges a recognition into one speaker's text and shows the result.
export function mergeIntoSpeaker(speaker: Speaker, text: string, isFinal: boolean): void {
  const merged = mergeRecognition(texts[speaker].committed, text, isFinal);
  texts[speaker] = { committed: merged.committed, pending: merged.pending };
  const store = useStore.getState();
  if (speaker === "interviewer") store.setLiveInterviewerText(merged.display);
  else store.setLiveCandidateText(merged.display);
}

// The audio service's "transcript": stale, empty and foreign-script text is dropped.
export function takeTranscript(message: TranscriptInput, now = Date.now()): void {
  if (message.speaker !== "interviewer" && message.speaker !== "candidate") return;
  const time = message.timestamp !== undefined ? message.timestamp * 1000 : now;
  if (time < clearEpoch - staleBeforeClearMs) return;
  const bare = stripMarkup(message.text);
  if (bare === "") return;
  const text = filterForLanguage(bare, useStore.getState().language, message.language);
  if (text === null) return;
  if (message.speaker === "candidate") {
    mergeIntoSpeaker("candidate", text, message.is_final);
    return;
  }
  const fresh = redelivery.apply(text, now);
  if (fresh.trim() === "") return;
  mergeIntoSpeaker("interviewer", fresh, message.is_final);
  if (message.is_final) lastInterviewerFinalAt = time;
}

// A caption emptied anywhere (a reset, the store's own clear) forgets that speaker's text too.
let watching = false;
export function watchCaptionFields(): void {
  if (watching) return;
  watching = true;
  useStore.subscribe((state, previous) => {
    if (state.liveInterviewerText === "" && previous.liveInterviewerText !== "")
      emptySpeakerText("interviewer");
    if (state.liveCandidateText === "" && previous.liveCandidateText !== "") emptySpeakerText("candidate");
  });
}

// For tests.
export function resetLiveTextState(): void {
  emptyLiveTextState();
  clearEpoch = 0;
  lastInterviewerFinalAt = 0;
  lastInterviewerSpeechEndAt = 0;
  directStream = { interviewer: false, candidate: false };
  redelivery.arm("", 0, 0);
}
