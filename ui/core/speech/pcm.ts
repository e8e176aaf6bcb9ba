// Sample conversion shared by the streamer and the backup clips.

export const speechRate = 16000;

// Linear interpolation; output length = input length / (from / to), rounded.
export function resampleLinear(input: Float32Array, fromRate: number, toRate = speechRate): Float32Array {
  if (fromRate === toRate) return input.slice();
  const ratio = fromRate / toRate;
  const length = Math.round(input.length / ratio);
  const output = new Float32Array(length);
  for (let index = 0; index < length; index += 1) {
    const position = index * ratio;
    const left = Math.floor(position);
    const right = Math.min(left + 1, input.length - 1);
    const fraction = position - left;
    output[index] = (input[left] ?? 0) * (1 - fraction) + (input[right] ?? 0) * fraction;
  }
  return output;
}

// Signed 16-bit little-endian: negative samples scale by 32768, positive by 32767.
export function toPcm16(samples: Float32Array): Uint8Array {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let index = 0; index < samples.length; index += 1) {
    const sample = Math.max(-1, Math.min(1, samples[index] ?? 0));
    view.setInt16(index * 2, sample < 0 ? sample * 32768 : sample * 32767, true);
  }
  return bytes;
}

export function rms(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const sample of samples) sum += sample * sample;
  return Math.sqrt(sum / samples.length);
}

export const minFrameBytes = 640;
export const maxFrameBytes = 3200;

// Buffers PCM and cuts it into frames: sent once 640 bytes are held, at most 3200 bytes, even sized.
export class FrameCutter {
  private buffer = new Uint8Array(0);

  push(bytes: Uint8Array): Uint8Array<ArrayBuffer>[] {
    const joined = new Uint8Array(this.buffer.length + bytes.length);
    joined.set(this.buffer);
    joined.set(bytes, this.buffer.length);
    const frames: Uint8Array<ArrayBuffer>[] = [];
    let offset = 0;
    while (joined.length - offset >= minFrameBytes) {
      const size = Math.min(joined.length - offset, maxFrameBytes) & ~1;
      frames.push(joined.slice(offset, offset + size));
      offset += size;
    }
    this.buffer = joined.slice(offset);
    return frames;
  }

  clear(): void {
    this.buffer = new Uint8Array(0);
  }
}
