// Mono 16-bit PCM WAV at 16 kHz with the canonical 44-byte header.
import { speechRate, toPcm16 } from "./pcm";

export const wavHeaderBytes = 44;

export function encodeWav(samples: Float32Array, rate = speechRate): Uint8Array<ArrayBuffer> {
  const pcm = toPcm16(samples);
  const bytes = new Uint8Array(wavHeaderBytes + pcm.length);
  const view = new DataView(bytes.buffer);
  const ascii = (offset: number, text: string) => {
    for (let index = 0; index < text.length; index += 1)
      view.setUint8(offset + index, text.charCodeAt(index));
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + pcm.length, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, pcm.length, true);
  bytes.set(pcm, wavHeaderBytes);
  return bytes;
}

// The backup clip of a recording: its speech as WAV, or null when under 0.15 s of speech remains.
export function clipFromSpeech(speech: Float32Array | null, minSamples = 2400): Blob | null {
  if (!speech || speech.length < minSamples) return null;
  return new Blob([encodeWav(speech)], { type: "audio/wav" });
}
