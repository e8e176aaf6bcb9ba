// Every cue ends: an answer that sends nothing for `idleMs`, or is not complete after
// `deadlineMs`, is stopped, its request aborted, and the cue fails as a stalled answer.

export interface CueLimits {
  /** Longest silence of the answer stream (no bytes at all), from the request on. */
  idleMs: number;
  /** Longest a whole cue may take, from the request to the end of its answer. */
  deadlineMs: number;
}

// A user waits about half a minute for a word; Smart Mode answers may stream for a while longer.
export const cueLimits: CueLimits = { idleMs: 30_000, deadlineMs: 120_000 };

export const stalledText = "The AI service took too long to answer. Please retry.";
export const stalledCode = "timeout";

export class StallWatch {
  private readonly aborter = new AbortController();
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly deadlineTimer: ReturnType<typeof setTimeout>;
  private stalledFlag = false;
  private fire!: () => void;
  /** Settles when the answer stalls; never rejects. */
  readonly stalled: Promise<"stalled">;

  constructor(
    private readonly limits: CueLimits,
    outer?: AbortSignal,
  ) {
    this.stalled = new Promise((resolve) => {
      this.fire = () => resolve("stalled");
    });
    this.deadlineTimer = setTimeout(() => this.expire(), limits.deadlineMs);
    this.touch();
    if (outer?.aborted) this.aborter.abort();
    outer?.addEventListener("abort", () => this.aborter.abort(), { once: true });
  }

  /** Aborts the request when the answer stalls or the caller cancels. */
  get signal(): AbortSignal {
    return this.aborter.signal;
  }

  get hasStalled(): boolean {
    return this.stalledFlag;
  }

  /** Bytes arrived: the idle time starts again. */
  touch(): void {
    clearTimeout(this.idleTimer);
    if (!this.stalledFlag) this.idleTimer = setTimeout(() => this.expire(), this.limits.idleMs);
  }

  stop(): void {
    clearTimeout(this.idleTimer);
    clearTimeout(this.deadlineTimer);
  }

  private expire(): void {
    if (this.stalledFlag) return;
    this.stalledFlag = true;
    this.stop();
    this.fire();
    this.aborter.abort();
  }
}
