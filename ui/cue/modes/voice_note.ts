// Voice notes: a short recording from the microphone, transcribed by the backend.
import { appRequestHeaders } from "../../account/backend/app_headers";
import { asRecord, envelopePayload, firstText, readBody } from "../../account/backend/answer_body";
import { authorizedFetch } from "../../account/backend/authorized_fetch";
import { backendUrl, functionPaths } from "../../account/backend/backend_contract";

export const voiceNoteTexts = {
  tooShort: "Voice note too short, speak a bit longer.",
  failed: "Voice transcription failed",
  microphoneDenied: "Microphone access denied",
} as const;

export const minimumRecordingBytes = 500;
const recorderTypes = ["audio/webm;codecs=opus", "audio/ogg;codecs=opus"];

export class VoiceNoteTooShortError extends Error {
  constructor() {
    super(voiceNoteTexts.tooShort);
  }
}

export async function transcribeVoiceNote(audio: Blob): Promise<string> {
  if (audio.size < minimumRecordingBytes) throw new VoiceNoteTooShortError();
  const form = new FormData();
  form.append("file", audio, "voicenote.wav");
  let response: Response;
  try {
    response = await authorizedFetch(backendUrl(functionPaths.appApi), (accessToken) => ({
      method: "POST",
      headers: appRequestHeaders({ action: "voice_note.transcribe", accessToken, multipart: true }),
      // Not keepalive: browsers refuse keep-alive bodies over 64 KiB, about 15 s of voice.
      body: form,
    }));
  } catch (error) {
    throw new Error(error instanceof Error && error.message ? error.message : voiceNoteTexts.failed, {
      cause: error,
    });
  }
  const body = await readBody(response);
  const payload = envelopePayload(body);
  if (!response.ok || asRecord(body)?.ok === false) {
    throw new Error(
      firstText(payload, ["message", "error"]) ?? firstText(body, ["error.message"]) ?? voiceNoteTexts.failed,
    );
  }
  const text = asRecord(payload)?.text;
  return typeof text === "string" ? text.trim() : "";
}

export interface Recording {
  stop: () => Promise<Blob>;
}

// Records in 250 ms slices with the first container the recorder supports.
export async function startRecording(): Promise<Recording> {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  const mimeType = recorderTypes.find((type) => MediaRecorder.isTypeSupported(type));
  const recorder = new MediaRecorder(stream, mimeType ? { mimeType } : undefined);
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  recorder.start(250);
  return {
    stop: () =>
      new Promise<Blob>((resolve) => {
        recorder.onstop = () => {
          for (const track of stream.getTracks()) track.stop();
          resolve(new Blob(chunks, { type: recorder.mimeType || "audio/webm" }));
        };
        recorder.stop();
      }),
  };
}

export function microphoneErrorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : voiceNoteTexts.microphoneDenied;
}
