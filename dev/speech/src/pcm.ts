// Turns binary frames of signed 16-bit little-endian PCM into mono samples in
// -1..1. A frame may end in the middle of a sample (or of a multi-channel
// frame); the leftover bytes are kept for the next one.
export class PcmDecoder {
  private carry: Buffer = Buffer.alloc(0);

  constructor(private readonly channels: number) {}

  decode(chunk: Buffer): Float32Array {
    const bytes = this.carry.length ? Buffer.concat([this.carry, chunk]) : chunk;
    const frame_bytes = 2 * this.channels;
    const frames = Math.floor(bytes.length / frame_bytes);
    const samples = new Float32Array(frames);
    for (let i = 0; i < frames; i += 1) {
      let sum = 0;
      for (let c = 0; c < this.channels; c += 1) sum += bytes.readInt16LE(i * frame_bytes + c * 2);
      samples[i] = sum / this.channels / 32768;
    }
    this.carry = Buffer.from(bytes.subarray(frames * frame_bytes));
    return samples;
  }
}
