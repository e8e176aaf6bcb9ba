// Finds utterances in a stream of mono samples by energy: 20 ms frames whose
// RMS reaches a threshold are voiced; an utterance starts after a short run of
// voiced frames (so a click is not speech) and ends after a hangover of
// silence (so a pause between words does not split it).
export interface DetectorOptions {
  sample_rate: number;
  /** RMS of a voiced frame, as a fraction of full scale. */
  threshold_rms: number;
  hangover_ms: number;
  frame_ms?: number;
  min_speech_ms?: number;
  /** How often an ongoing utterance reports progress (for partial results). */
  progress_ms?: number;
}

export type DetectorEvent =
  | { type: "speech_start"; start_ms: number }
  | { type: "speech_progress"; start_ms: number; at_ms: number }
  | { type: "speech_end"; start_ms: number; end_ms: number };

type State =
  | { kind: "silence"; voiced_frames: number; run_start_ms: number }
  | { kind: "speech"; start_ms: number; last_voiced_end_ms: number; silent_frames: number; last_progress_ms: number }
  // Speech that was already answered (finalized early) and is still going on.
  | { kind: "answered"; silent_frames: number };

export class UtteranceDetector {
  private readonly frame_samples: number;
  private readonly frame_ms: number;
  private readonly min_speech_frames: number;
  private readonly hangover_frames: number;
  private readonly progress_ms: number;
  private readonly pending: number[] = [];
  private frames_seen = 0;
  private state: State = { kind: "silence", voiced_frames: 0, run_start_ms: 0 };

  constructor(private readonly options: DetectorOptions) {
    this.frame_ms = options.frame_ms ?? 20;
    this.frame_samples = Math.max(1, Math.round((options.sample_rate * this.frame_ms) / 1000));
    this.min_speech_frames = Math.max(1, Math.ceil((options.min_speech_ms ?? 60) / this.frame_ms));
    this.hangover_frames = Math.max(1, Math.ceil(options.hangover_ms / this.frame_ms));
    this.progress_ms = options.progress_ms ?? 240;
  }

  /** Milliseconds of audio analysed so far (whole frames). */
  get processed_ms(): number {
    return this.frames_seen * this.frame_ms;
  }

  get in_speech(): boolean {
    return this.state.kind === "speech";
  }

  push(samples: Float32Array): DetectorEvent[] {
    const events: DetectorEvent[] = [];
    for (const sample of samples) {
      this.pending.push(sample);
      if (this.pending.length === this.frame_samples) {
        this.frame(rms(this.pending), events);
        this.pending.length = 0;
      }
    }
    return events;
  }

  /**
   * Ends the current utterance now (the client asked to finalize, or the
   * stream ended). Speech that goes on afterwards belongs to it and is not
   * reported again.
   */
  finishCurrent(): DetectorEvent | null {
    if (this.state.kind !== "speech") return null;
    const event: DetectorEvent = { type: "speech_end", start_ms: this.state.start_ms, end_ms: this.state.last_voiced_end_ms };
    this.state = { kind: "answered", silent_frames: 0 };
    return event;
  }

  private frame(level: number, events: DetectorEvent[]): void {
    const start_ms = this.frames_seen * this.frame_ms;
    const end_ms = start_ms + this.frame_ms;
    this.frames_seen += 1;
    const voiced = level >= this.options.threshold_rms;
    const state = this.state;
    switch (state.kind) {
      case "silence":
        if (!voiced) {
          state.voiced_frames = 0;
          return;
        }
        if (state.voiced_frames === 0) state.run_start_ms = start_ms;
        state.voiced_frames += 1;
        if (state.voiced_frames >= this.min_speech_frames) {
          this.state = { kind: "speech", start_ms: state.run_start_ms, last_voiced_end_ms: end_ms, silent_frames: 0, last_progress_ms: end_ms };
          events.push({ type: "speech_start", start_ms: state.run_start_ms });
        }
        return;
      case "speech":
        if (voiced) {
          state.silent_frames = 0;
          state.last_voiced_end_ms = end_ms;
          if (end_ms - state.last_progress_ms >= this.progress_ms) {
            state.last_progress_ms = end_ms;
            events.push({ type: "speech_progress", start_ms: state.start_ms, at_ms: end_ms });
          }
          return;
        }
        state.silent_frames += 1;
        if (state.silent_frames >= this.hangover_frames) {
          events.push({ type: "speech_end", start_ms: state.start_ms, end_ms: state.last_voiced_end_ms });
          this.state = { kind: "silence", voiced_frames: 0, run_start_ms: 0 };
        }
        return;
      case "answered":
        state.silent_frames = voiced ? 0 : state.silent_frames + 1;
        if (state.silent_frames >= this.hangover_frames) this.state = { kind: "silence", voiced_frames: 0, run_start_ms: 0 };
        return;
    }
  }
}

function rms(frame: readonly number[]): number {
  let sum = 0;
  for (const sample of frame) sum += sample * sample;
  return Math.sqrt(sum / frame.length);
}
