// Cuts the silence out of a recording so a backup clip carries only speech: frames judged by
// energy and zero-crossings, isolated clicks dropped, short pauses bridged, segments padded.

export const frameSamples = 800; // 50 ms at 16 kHz
const maxGapFrames = 8;
const padFrames = 6;
const silenceBetween = 1600; // 0.1 s
export const minClipSamples = 2400; // 0.15 s

function frameStats(samples: Float32Array, start: number): { energy: number; zcr: number } {
  let energy = 0;
  let crossings = 0;
  for (let index = start; index < start + frameSamples; index += 1) {
    const sample = samples[index] ?? 0;
    energy += Math.abs(sample);
    if (index > start && sample >= 0 !== (samples[index - 1] ?? 0) >= 0) crossings += 1;
  }
  return { energy: energy / frameSamples, zcr: crossings / frameSamples };
}

// Speech segments joined by 0.1 s of silence, or null when there is no speech to keep.
export function extractSpeech(samples: Float32Array): Float32Array | null {
  const count = Math.floor(samples.length / frameSamples);
  if (count < 1) return null;
  const stats = Array.from({ length: count }, (_, frame) => frameStats(samples, frame * frameSamples));
  const meanEnergy = stats.reduce((sum, s) => sum + s.energy, 0) / count;
  const threshold = Math.max(0.003, 0.45 * meanEnergy);
  const raw = stats.map((s) => s.energy > threshold && s.zcr < 0.48);
  const speech = raw.map((on, frame) => on && (raw[frame - 1] === true || raw[frame + 1] === true));
  const marked: number[] = [];
  speech.forEach((on, frame) => on && marked.push(frame));
  if (marked.length < 2) return null;
  for (let index = 1; index < marked.length; index += 1) {
    const from = marked[index - 1] ?? 0;
    const to = marked[index] ?? 0;
    if (to - from <= maxGapFrames) for (let frame = from; frame <= to; frame += 1) speech[frame] = true;
  }
  const segments: [number, number][] = [];
  for (let frame = 0; frame < count; frame += 1) {
    if (!speech[frame]) continue;
    let end = frame;
    while (end + 1 < count && speech[end + 1]) end += 1;
    const start = Math.max(0, frame - padFrames) * frameSamples;
    const stop = end + 1 >= count ? samples.length : Math.min(count, end + 1 + padFrames) * frameSamples;
    const last = segments[segments.length - 1];
    if (last && start <= last[1]) last[1] = Math.max(last[1], stop);
    else segments.push([start, stop]);
    frame = end;
  }
  const total = segments.reduce((sum, [a, b]) => sum + (b - a), 0) + silenceBetween * (segments.length - 1);
  const output = new Float32Array(total);
  let offset = 0;
  segments.forEach(([a, b], index) => {
    if (index > 0) offset += silenceBetween;
    output.set(samples.subarray(a, b), offset);
    offset += b - a;
  });
  return output;
}
