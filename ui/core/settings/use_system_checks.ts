// Keeps the system check fresh while it is shown: at once, every 5 seconds and on every
// capture-status change; a run overtaken by a newer one is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { ShellCommandError, strictCall, tolerantCall } from "../platform/bridge";
import { setInvisibleMode, subscribeCaptureStatus } from "../overlay/capture_status";
import { gatherCheckInputs } from "./gather_checks";
import { computeChecks, type Check, type CheckAction } from "./system_check";

export const recheckEveryMs = 5000;

// The shell's name for a check's settings page: the recording permission keeps its own name,
// the others carry the "ms-settings:" prefix of the shared vocabulary.
export function shellSettingsPage(page: string): string {
  if (page === "screen-recording" || page.startsWith("ms-settings:")) return page;
  return `ms-settings:${page}`;
}

/** Why a check's action did nothing, shown beside that check. */
export interface ActionProblem {
  checkId: string;
  text: string;
}

async function openSettingsPage(page: string): Promise<string | null> {
  try {
    await strictCall("open_settings_page", { page: shellSettingsPage(page) });
    return null;
  } catch (error) {
    return error instanceof ShellCommandError ? error.message : String(error);
  }
}
export const restartWaitMs = 1500;

export function useSystemChecks() {
  const [checks, setChecks] = useState<Check[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<ActionProblem | null>(null);
  const generation = useRef(0);

  const recompute = useCallback(async () => {
    const mine = ++generation.current;
    setBusy(true);
    const inputs = await gatherCheckInputs();
    if (mine !== generation.current) return;
    setChecks(computeChecks(inputs));
    setBusy(false);
  }, []);

  useEffect(() => {
    const first = setTimeout(() => void recompute(), 0);
    const timer = setInterval(() => void recompute(), recheckEveryMs);
    const stop = subscribeCaptureStatus(() => void recompute());
    return () => {
      clearTimeout(first);
      clearInterval(timer);
      stop();
      generation.current += 1;
    };
  }, [recompute]);

  const runAction = useCallback(
    async (action: CheckAction, checkId: string) => {
      setProblem(null);
      if (action.kind === "settings") {
        const failure = await openSettingsPage(action.page);
        if (failure !== null) setProblem({ checkId, text: failure });
      } else if (action.kind === "restart-service") {
        await tolerantCall("restart_audio_service");
        await new Promise((resolve) => setTimeout(resolve, restartWaitMs));
      } else if (action.kind === "open-logs") await tolerantCall("open_log_folder");
      else if (action.kind === "toggle-invisible") await setInvisibleMode(true);
      await recompute();
    },
    [recompute],
  );

  return { checks, busy, recompute, runAction, problem };
}
