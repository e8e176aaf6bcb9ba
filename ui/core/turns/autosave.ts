// While a session is live, every change of the turn list is saved 400 ms after the last one.
import { reportError } from "../telemetry";
import { useStore } from "../store";
import { saveTurns } from "./save_session";

export const autosaveDelayMs = 400;

export function installAutosave(sessionId: () => string | undefined): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const unsubscribe = useStore.subscribe((state, previous) => {
    if (state.turns === previous.turns) return;
    cancel();
    if (!state.sessionLive) return;
    timer = setTimeout(() => {
      timer = null;
      const { turns, sessionLive } = useStore.getState();
      if (!sessionLive) return;
      saveTurns(turns, { sessionId: sessionId(), status: "active" }).catch((error: unknown) =>
        reportError("HY-HIST-001", error),
      );
    }, autosaveDelayMs);
  });
  return () => {
    cancel();
    unsubscribe();
  };
}
