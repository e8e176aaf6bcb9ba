// Texts and numbers written into a cue's turn: clock time, the latency line, the spoken-clip
// duration and its waveform.

export function clockTime(at = new Date()): string {
  return `${at.getHours()}:${String(at.getMinutes()).padStart(2, "0")}`;
}

export function seconds(ms: number, decimals: number): string {
  return `${String(Number((ms / 1000).toFixed(decimals)))}s`;
}

export function firstTokenText(ms: number): string {
  return `${(ms / 1000).toFixed(1)}s`;
}

export function latencyText(firstTokenMs: number | null, totalMs: number): string {
  const total = seconds(totalMs, 2);
  return firstTokenMs === null ? total : `${firstTokenText(firstTokenMs)} · ${total}`;
}

export function audioDuration(text: string): string {
  const words = text.split(" ").filter((word) => word !== "").length;
  const total = Math.max(4, Math.round(words / 2.4));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, "0")}`;
}

export function waveform(text: string): number[] {
  const length = text.length;
  return Array.from({ length: 56 }, (_, n) => {
    const i = n / 56;
    const a =
      0.22 +
      0.55 * Math.abs(Math.sin(i * Math.PI * 4.2 + length * 0.17)) +
      0.2 * Math.abs(Math.sin(i * Math.PI * 11 + length));
    return Math.round(Math.min(1, Math.max(0.08, a)) * 100) / 100;
  });
}
