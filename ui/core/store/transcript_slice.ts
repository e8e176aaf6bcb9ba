// The live session's captions and the speech link's state.
import type { StateCreator } from "zustand";
import { speculativeEvidence } from "../../cue/memory/conversation_context";
import type { EvidenceEntry, SttLogEntry, SttLogLevel, SttStatus } from "../store_types";
import type { Store } from "./store_shape";

export interface TranscriptState {
  micOn: boolean;
  liveInterviewerText: string;
  liveCandidateText: string;
  liveInterviewerSpeaking: boolean;
  liveCandidateSpeaking: boolean;
  speculativelyRetrievedEvidence: EvidenceEntry[];
  sttStatus: SttStatus;
  sttError: string | null;
  sttLogs: SttLogEntry[];
}

export interface TranscriptActions {
  setMic: (on: boolean) => void;
  setLiveInterviewerText: (text: string) => void;
  setLiveCandidateText: (text: string) => void;
  clearLiveTranscript: () => void;
  setInterviewerSpeaking: (speaking: boolean) => void;
  setCandidateSpeaking: (speaking: boolean) => void;
  setSpeaking: (interviewer: boolean, candidate: boolean) => void;
  setSttStatus: (status: SttStatus, error: string | null) => void;
  addSttLog: (level: SttLogLevel, message: string) => void;
}

export const sttLogLimit = 100;

export type TranscriptSlice = TranscriptState & TranscriptActions;

export function initialTranscriptState(): TranscriptState {
  return {
    micOn: true,
    liveInterviewerText: "",
    liveCandidateText: "",
    liveInterviewerSpeaking: false,
    liveCandidateSpeaking: false,
    speculativelyRetrievedEvidence: [],
    sttStatus: "idle",
    sttError: null,
    sttLogs: [],
  };
}

export const createTranscriptSlice: StateCreator<Store, [], [], TranscriptSlice> = (set, get) => ({
  ...initialTranscriptState(),
  setMic: (on) =>
    set(
      on
        ? { micOn: true, status: "listening", statusText: "Listening for a Cue" }
        : { micOn: false, status: "ready", statusText: "Microphone paused" },
    ),
  setLiveInterviewerText: (text) => {
    set({ liveInterviewerText: text });
    // Earlier turns the live question refers back to, ready before the user asks.
    if (text.length > 5) {
      const { memory, turns } = get();
      set({ speculativelyRetrievedEvidence: speculativeEvidence(text, memory, turns) });
    }
  },
  setLiveCandidateText: (text) => set({ liveCandidateText: text }),
  clearLiveTranscript: () =>
    set({
      liveInterviewerText: "",
      liveCandidateText: "",
      liveInterviewerSpeaking: false,
      liveCandidateSpeaking: false,
      speculativelyRetrievedEvidence: [],
    }),
  setInterviewerSpeaking: (speaking) => set({ liveInterviewerSpeaking: speaking }),
  setCandidateSpeaking: (speaking) => set({ liveCandidateSpeaking: speaking }),
  setSpeaking: (interviewer, candidate) =>
    set({ liveInterviewerSpeaking: interviewer, liveCandidateSpeaking: candidate }),
  setSttStatus: (status, error) => set({ sttStatus: status, sttError: error }),
  addSttLog: (level, message) =>
    set((state) => {
      const at = Date.now();
      const entry: SttLogEntry = { at, time: new Date(at).toLocaleTimeString(), level, message };
      return { sttLogs: [...state.sttLogs, entry].slice(-sttLogLimit) };
    }),
});
