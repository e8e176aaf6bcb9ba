// Keeps one speech grant fresh: refreshes it ahead of its expiry, retries failures with
// back-off, and gives up on a refusal that no retry can change.
import type { GrantReason } from "./grant_request";
import { GrantError, type SpeechGrant } from "./speech_grant";

export const refreshLeadMs = 120_000;
export const minRefreshIntervalMs = 30_000;
export const retryDelaysMs = [2000, 5000, 15_000, 30_000];

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

export interface GrantKeeperOptions {
  fetchGrant: (reason: GrantReason) => Promise<SpeechGrant>;
  onGrant: (grant: SpeechGrant) => void;
  onRevoked: (error: GrantError) => void;
  clock?: Clock;
}

export function refreshDelay(grant: SpeechGrant, now: number): number {
  return Math.max(minRefreshIntervalMs, grant.expiresAt - now - refreshLeadMs);
}

export function retryDelay(failures: number): number {
  return retryDelaysMs[Math.min(failures, retryDelaysMs.length - 1)] ?? 30_000;
}

export class GrantKeeper {
  private grant: SpeechGrant | null = null;
  private timer: unknown = null;
  private generation = 0;
  private running = false;
  private inFlight: Promise<SpeechGrant | null> | null = null;
  private failures = 0;
  private readonly clock: Clock;

  constructor(private readonly options: GrantKeeperOptions) {
    this.clock = options.clock ?? realClock;
  }

  start(): Promise<SpeechGrant | null> {
    if (this.running && this.inFlight) return this.inFlight;
    this.stop();
    this.running = true;
    this.generation += 1;
    return this.fetch("start");
  }

  stop(): void {
    this.running = false;
    this.generation += 1;
    this.cancelTimer();
    this.inFlight = null;
    this.grant = null;
    this.failures = 0;
  }

  refreshNow(): Promise<SpeechGrant | null> | null {
    return this.running ? this.fetch("refresh") : null;
  }

  currentGrant(): SpeechGrant | null {
    return this.grant && this.grant.expiresAt > this.clock.now() ? this.grant : null;
  }

  isRunning(): boolean {
    return this.running;
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private schedule(ms: number): void {
    this.cancelTimer();
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      void this.fetch("refresh");
    }, ms);
  }

  private fetch(reason: GrantReason): Promise<SpeechGrant | null> {
    if (this.inFlight) return this.inFlight;
    const generation = this.generation;
    const current = () => generation === this.generation && this.running;
    const request = this.options
      .fetchGrant(reason)
      .then(
        (grant) => {
          if (!current()) return null;
          this.grant = grant;
          this.failures = 0;
          this.options.onGrant(grant);
          this.schedule(refreshDelay(grant, this.clock.now()));
          return grant;
        },
        (error: unknown) => {
          if (!current()) return null;
          const failure =
            error instanceof GrantError
              ? error
              : new GrantError(error instanceof Error ? error.message : String(error), 0, null, false);
          if (failure.fatal) {
            this.running = false;
            this.grant = null;
            this.cancelTimer();
            this.options.onRevoked(failure);
          } else {
            console.warn(
              `[speech] grant request failed (${failure.code ?? failure.status}):`,
              failure.message,
            );
            this.schedule(retryDelay(this.failures));
            this.failures += 1;
          }
          return null;
        },
      )
      .finally(() => {
        if (this.inFlight === request) this.inFlight = null;
      });
    this.inFlight = request;
    return request;
  }
}
