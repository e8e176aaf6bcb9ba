// "voice_note.transcribe": a multipart upload with field "file". The stand-in
// has no speech model: it finds the utterances in a 16-bit PCM WAV with the
// speech stand-in's detector and answers each with the next scripted text
// (HALCYRA_DEV_SPEECH_SCRIPT, else the speech stand-in's default script).
// Other recordings (the browser's WebM/Ogg) are refused with a clear message.
import { loadScript } from "../../../speech/src/script.ts";
import { UtteranceDetector } from "../../../speech/src/utterance_detector.ts";
import { header } from "../http/reply.ts";
import type { ActionTable } from "./action_table.ts";
import { ActionFailure } from "./envelope.ts";
import { readWav, WavError } from "./wav.ts";

const THRESHOLD_RMS = 0.01;
const HANGOVER_MS = 600;

export function utteranceCount(samples: Float32Array, sample_rate: number): number {
  const detector = new UtteranceDetector({
    sample_rate,
    threshold_rms: THRESHOLD_RMS,
    hangover_ms: HANGOVER_MS,
  });
  let count = detector.push(samples).filter((event) => event.type === "speech_end").length;
  if (detector.finishCurrent()) count += 1;
  return count;
}

async function uploadedFile(content_type: string, body: Buffer): Promise<Buffer> {
  let form: FormData;
  try {
    form = await new Request("http://local/", {
      method: "POST",
      headers: { "content-type": content_type },
      body: new Uint8Array(body),
    }).formData();
  } catch {
    throw new ActionFailure(
      400,
      "bad_multipart",
      "The voice note must be sent as multipart/form-data with a field named file.",
    );
  }
  const file = form.get("file");
  if (!file || typeof file === "string")
    throw new ActionFailure(400, "missing_file", "The form has no file field.");
  return Buffer.from(await file.arrayBuffer());
}

export const VOICE_NOTE_ACTIONS: ActionTable = {
  "voice_note.transcribe": {
    signed_in: true,
    multipart: true,
    async run({ ctx }) {
      const bytes = await uploadedFile(header(ctx, "content-type") ?? "", ctx.body);
      let wav;
      try {
        wav = readWav(bytes);
      } catch (error) {
        if (!(error instanceof WavError)) throw error;
        throw new ActionFailure(
          415,
          "unsupported_audio",
          `The local backend transcribes 16-bit PCM WAV voice notes only; this upload is ${error.message}.`,
        );
      }
      const script = loadScript(process.env.HALCYRA_DEV_SPEECH_SCRIPT);
      const count = utteranceCount(wav.samples, wav.sample_rate);
      const text = Array.from({ length: count }, (_, i) => script[i % script.length]).join(" ");
      return { text, duration_ms: Math.round((wav.samples.length / wav.sample_rate) * 1000) };
    },
  },
};
