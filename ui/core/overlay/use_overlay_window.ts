// The main overlay view's window behaviour: the stage, the panel's size and the window fit,
// revealing the collapsed overlay, the grip's resize event and the capture status.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "../store";
import { listenUiEvent, uiEvents } from "../window_events";
import { watchCaptureStatus } from "./capture_status";
import { OverlaySizer } from "./overlay_sizer";
import { liveQuestionText, overlayStage, panelVisible, type OverlayStage } from "./overlay_stage";
import { startSize, type SizeRecord } from "./panel_size";
import { RevealWatch } from "./reveal";

export function useOverlayStage(): OverlayStage {
  return useStore(overlayStage);
}

// Opens the collapsed overlay when a question arrives, a new turn appears or a cue starts.
function useReveal(): void {
  const watch = useMemo(() => new RevealWatch(), []);
  useEffect(
    () =>
      useStore.subscribe((state, previous) => {
        const question = liveQuestionText(
          state.liveInterviewerText,
          state.liveCandidateText,
          state.transcribeMic,
        );
        const revealByQuestion = watch.questionChanged(question, Date.now());
        const newestTurn = state.turns.at(-1)?.id;
        const revealByTurn = newestTurn !== undefined && newestTurn !== previous.turns.at(-1)?.id;
        const revealByProcessing = state.cuePhase !== "idle" && previous.cuePhase === "idle";
        if (state.compact && (revealByQuestion || revealByTurn || revealByProcessing))
          state.setCompact(false);
      }),
    [watch],
  );
}

export interface OverlayWindow {
  stage: OverlayStage;
  panelShown: boolean;
  size: SizeRecord;
  /** The resize grip pressed (true) or let go (false). */
  holdGrip: (held: boolean) => void;
}

export function useOverlayWindow(): OverlayWindow {
  const stage = useOverlayStage();
  const [size, setSize] = useState<SizeRecord>(() => startSize("pill"));
  const sizer = useRef<OverlaySizer | null>(null);

  useEffect(() => {
    const created = new OverlaySizer({ onSize: setSize });
    sizer.current = created;
    if (import.meta.env.VITE_HALCYRA_TEST_HOOKS === "1") overlayProbe.sizer = created;
    const stop = created.install();
    return () => {
      stop();
      sizer.current = null;
    };
  }, []);
  useEffect(() => sizer.current?.setStage(stage), [stage]);
  useEffect(
    () => listenUiEvent(uiEvents.overlayResize, (detail) => sizer.current?.applyResizeEvent(detail)),
    [],
  );
  useEffect(() => watchCaptureStatus(), []);
  useReveal();

  const holdGrip = useCallback((held: boolean) => sizer.current?.holdGrip(held), []);
  return { stage, panelShown: panelVisible(stage), size, holdGrip };
}

// Test builds read the sizer's counters from here.
export const overlayProbe: { sizer: OverlaySizer | null } = { sizer: null };
