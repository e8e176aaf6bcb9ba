// What real-shell tests drive before the live session and the cue engine feed the overlay:
// a live question, a streamed answer, and the sizer's own readings.
import { newTurn } from "../turns/turn";
import { useStore } from "../store";
import { overlayProbe } from "./use_overlay_window";

export interface StreamReport {
  chunks: number;
  frames: number;
  measurements: number;
}

// Streams an answer into a new turn, one chunk every `everyMs`, counting animation frames
// and the sizer's measurements meanwhile.
function streamAnswer(chunks: string[], everyMs: number): Promise<StreamReport> {
  const store = useStore.getState();
  const id = `test-${Date.now()}`;
  store.addTurn(
    newTurn({
      id,
      interviewerText: "How would you design a rate limiter?",
      candidateText: "",
      source: "typed",
      screenshot: null,
      withAudio: false,
      withSystemClip: false,
    }),
  );
  let frames = 0;
  let counting = true;
  const countFrame = () => {
    frames += 1;
    if (counting) requestAnimationFrame(countFrame);
  };
  requestAnimationFrame(countFrame);
  const startMeasurements = overlayProbe.sizer?.measurements ?? 0;
  return new Promise((resolve) => {
    let sent = 0;
    let answer = "";
    const timer = setInterval(() => {
      answer += chunks[sent] ?? "";
      sent += 1;
      const turn = useStore.getState().turns.find((t) => t.id === id);
      if (turn)
        useStore.getState().replaceTurn({ ...turn, response: answer, aiAnswer: answer, ai_answer: answer });
      if (sent >= chunks.length) {
        clearInterval(timer);
        // Let the last fit land before reporting.
        setTimeout(() => {
          counting = false;
          resolve({
            chunks: chunks.length,
            frames,
            measurements: (overlayProbe.sizer?.measurements ?? 0) - startMeasurements,
          });
        }, 300);
      }
    }, everyMs);
  });
}

export function overlayTestHooks() {
  return {
    streamAnswer,
    setLiveQuestion: (text: string) => {
      useStore.setState({ sessionLive: text !== "" });
      useStore.getState().setLiveInterviewerText(text);
    },
    clearTurns: () => useStore.getState().setTurns([]),
    /** Store fields a test sets directly (the text size, which dialog is open). */
    setState: (patch: Record<string, unknown>) => useStore.setState(patch),
    size: () => overlayProbe.sizer?.size ?? null,
    probe: () => ({ measurements: overlayProbe.sizer?.measurements, fits: overlayProbe.sizer?.fits }),
    stage: () => document.querySelector("[data-view=main]")?.getAttribute("data-stage") ?? null,
  };
}
