// Reads a RIFF/WAVE file of 16-bit PCM: its format and its samples as mono
// floats. Anything else is refused with a message naming what it is.
import { PcmDecoder } from "../../../speech/src/pcm.ts";

export interface Wav {
  sample_rate: number;
  channels: number;
  samples: Float32Array;
}

export class WavError extends Error {}

function describe(bytes: Buffer): string {
  if (bytes.subarray(0, 4).toString("latin1") === "\x1aE\xdf\xa3") return "a WebM recording";
  if (bytes.subarray(0, 4).toString("latin1") === "OggS") return "an Ogg recording";
  if (bytes.length === 0) return "empty";
  return "not a WAV file";
}

export function readWav(bytes: Buffer): Wav {
  if (
    bytes.length < 12 ||
    bytes.toString("latin1", 0, 4) !== "RIFF" ||
    bytes.toString("latin1", 8, 12) !== "WAVE"
  ) {
    throw new WavError(describe(bytes));
  }
  let offset = 12;
  let format: { audio_format: number; channels: number; sample_rate: number; bits: number } | null = null;
  while (offset + 8 <= bytes.length) {
    const id = bytes.toString("latin1", offset, offset + 4);
    const size = bytes.readUInt32LE(offset + 4);
    const body = offset + 8;
    if (id === "fmt " && size >= 16 && body + 16 <= bytes.length) {
      format = {
        audio_format: bytes.readUInt16LE(body),
        channels: bytes.readUInt16LE(body + 2),
        sample_rate: bytes.readUInt32LE(body + 4),
        bits: bytes.readUInt16LE(body + 14),
      };
    } else if (id === "data") {
      if (!format) throw new WavError("a WAV file without a format chunk");
      if (
        format.audio_format !== 1 ||
        format.bits !== 16 ||
        format.channels < 1 ||
        format.sample_rate < 8000
      ) {
        throw new WavError(
          `a WAV file that is not 16-bit PCM (format ${format.audio_format}, ${format.bits} bits)`,
        );
      }
      const data = bytes.subarray(body, Math.min(bytes.length, body + size));
      return {
        sample_rate: format.sample_rate,
        channels: format.channels,
        samples: new PcmDecoder(format.channels).decode(data),
      };
    }
    offset = body + size + (size % 2);
  }
  throw new WavError("a WAV file without audio data");
}
