// The voice-note button: record, then stop and transcribe.
import { useRef, useState } from "react";
import {
  microphoneErrorText,
  startRecording,
  transcribeVoiceNote,
  VoiceNoteTooShortError,
  type Recording,
} from "./voice_note";

export interface VoiceNoteTexts {
  recording: string;
  tooShort: string;
  transcribing: string;
  done: string;
  silent: string;
}

const editorTexts: VoiceNoteTexts = {
  recording: "Recording voice note... Click again to stop & transcribe.",
  tooShort: "Voice note too short, speak a bit longer.",
  transcribing: "Transcribing audio...",
  done: "Voice note transcribed & added!",
  silent: "No audible speech detected.",
};

export function VoiceNoteButton({
  onText,
  onNote,
  texts = editorTexts,
}: {
  onText: (text: string) => void;
  onNote: (note: string) => void;
  texts?: VoiceNoteTexts;
}) {
  const recording = useRef<Recording | null>(null);
  const [state, setState] = useState<"idle" | "recording" | "transcribing">("idle");
  const click = async () => {
    if (state === "idle") {
      try {
        recording.current = await startRecording();
        setState("recording");
        onNote(texts.recording);
      } catch (error) {
        onNote(`Microphone error: ${microphoneErrorText(error)}`);
      }
      return;
    }
    if (state !== "recording" || !recording.current) return;
    const audio = await recording.current.stop();
    recording.current = null;
    setState("transcribing");
    onNote(texts.transcribing);
    try {
      const text = await transcribeVoiceNote(audio);
      if (text) {
        onText(text);
        onNote(texts.done);
      } else {
        onNote(texts.silent);
      }
    } catch (error) {
      onNote(
        error instanceof VoiceNoteTooShortError
          ? texts.tooShort
          : `Transcription failed: ${error instanceof Error ? error.message : String(error)}`,
      );
    } finally {
      setState("idle");
    }
  };
  return (
    <button type="button" disabled={state === "transcribing"} onClick={() => void click()}>
      {state === "idle" ? "Add Voice Note" : state === "recording" ? "Stop & Transcribe" : "Transcribing..."}
    </button>
  );
}
