// Clean-up steps owned by other parts (cue context, speech session) that sign-in, sign-out and
// account switching must run. Those parts install their operations here at start-up.

export interface SessionHooks {
  clearContextReference: () => void;
  stopWarmupTimer: () => void;
  stopSpeechSession: () => void;
}

const hooks: SessionHooks = {
  clearContextReference: () => {},
  stopWarmupTimer: () => {},
  stopSpeechSession: () => {},
};

export function installSessionHooks(partial: Partial<SessionHooks>): void {
  Object.assign(hooks, partial);
}

// Each step is independent: one failing must not keep the others from running.
export function runSessionCleanup(): void {
  for (const step of [hooks.clearContextReference, hooks.stopWarmupTimer, hooks.stopSpeechSession]) {
    try {
      step();
    } catch (error) {
      console.warn("[auth] session clean-up step failed:", error);
    }
  }
}
