// The five-minute silence rule: voice, a changed caption or the audio service's own last-voice
// time keep the session going.

export const silenceLimitMs = 300_000;
export const silencePollMs = 4000;

export interface SilenceObservation {
  now: number;
  speaking: boolean;
  /** Interviewer caption, a line break, user caption. */
  caption: string;
  /** The service's `last_voice_at`, epoch seconds, when it reported one. */
  lastVoiceAt?: unknown;
}

export class SilenceWatchdog {
  private lastVoice: number;
  private lastCaption = "";

  constructor(now: number) {
    this.lastVoice = now;
  }

  reset(now: number): void {
    this.lastVoice = now;
    this.lastCaption = "";
  }

  /** Records one poll; true when the silence limit is reached. */
  observe({ now, speaking, caption, lastVoiceAt }: SilenceObservation): boolean {
    if (speaking || (caption.trim() !== "" && caption !== this.lastCaption)) this.lastVoice = now;
    this.lastCaption = caption;
    const service = typeof lastVoiceAt === "number" ? lastVoiceAt * 1000 : Number.NaN;
    // A service clock ahead of ours counts as now.
    if (Number.isFinite(service)) this.lastVoice = Math.max(this.lastVoice, Math.min(now, service));
    return now - this.lastVoice >= silenceLimitMs;
  }
}
