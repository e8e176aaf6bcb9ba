// "Show me the buttons": spotlights the overlay's buttons one by one.
import { useEffect, useState } from "react";
import { useStore } from "../store";
import { useHotkeyReport } from "../session/hotkey_names";
import { cardPosition, cardWidth, holeFor, tourStepView, tourSteps, type Box } from "./tour_steps";

export const advanceDelayMs = 150;
export const remeasureMs = 100;
export const dimColour = "rgba(6, 14, 24, 0.65)";

function targetOf(id: string): HTMLElement | null {
  const element = document.querySelector(`[data-tutorial="${id}"]`);
  return element instanceof HTMLElement ? element : null;
}

function boxOf(element: HTMLElement | null): Box | null {
  if (!element) return null;
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
}

export function ButtonsTour() {
  const index = useStore((s) => s.tutorialStep);
  const setStep = useStore((s) => s.setTutorialStep);
  const closeTutorial = useStore((s) => s.closeTutorial);
  const step = tourSteps[Math.min(Math.max(0, index), tourSteps.length - 1)];
  const rows = useHotkeyReport();
  const [box, setBox] = useState<Box | null>(null);
  const last = index >= tourSteps.length - 1;

  useEffect(() => {
    if (!step) return;
    if (step.id === "composer") useStore.getState().setComposerOpen(true);
    const measure = () => setBox(boxOf(targetOf(step.id)));
    measure();
    const again = setTimeout(measure, remeasureMs);
    // The target is lifted above the dim layer while its step lasts, and clicking it advances.
    const target = targetOf(step.id);
    const saved = target ? { position: target.style.position, zIndex: target.style.zIndex } : null;
    let advance: ReturnType<typeof setTimeout> | null = null;
    const onClick = () => {
      advance = setTimeout(() => {
        const state = useStore.getState();
        if (state.tutorialStep >= tourSteps.length - 1) state.closeTutorial(true);
        else state.setTutorialStep(state.tutorialStep + 1);
      }, advanceDelayMs);
    };
    if (target) {
      if (getComputedStyle(target).position === "static") target.style.position = "relative";
      target.style.zIndex = "62";
      target.addEventListener("click", onClick);
    }
    return () => {
      clearTimeout(again);
      if (advance) clearTimeout(advance);
      if (target && saved) {
        target.style.position = saved.position;
        target.style.zIndex = saved.zIndex;
        target.removeEventListener("click", onClick);
      }
    };
  }, [step]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = useStore.getState();
      if (event.key === "Escape") state.closeTutorial(false);
      if (event.key === "ArrowRight" && state.tutorialStep < tourSteps.length - 1)
        state.setTutorialStep(state.tutorialStep + 1);
      if (event.key === "ArrowLeft" && state.tutorialStep > 0) state.setTutorialStep(state.tutorialStep - 1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!step) return null;
  const view = tourStepView(step, rows);
  const hole = holeFor(box);
  const card = cardPosition(hole, window.innerWidth, window.innerHeight);
  return (
    <div className="tour" data-fullscreen-overlay="">
      {hole ? (
        <div
          className="tour-hole"
          data-testid="tour-hole"
          style={{
            left: hole.left,
            top: hole.top,
            width: hole.width,
            height: hole.height,
            boxShadow: `0 0 0 9999px ${dimColour}`,
          }}
        />
      ) : (
        <div className="tour-dim" style={{ background: dimColour }} />
      )}
      <div
        className="tour-card"
        data-tour-card=""
        data-dialog-top={Math.round(card.top)}
        role="dialog"
        aria-label="Show me the buttons"
        style={{ top: card.top, left: card.left, width: cardWidth }}
      >
        <p className="kicker">{`Step ${index + 1} of ${tourSteps.length}`}</p>
        <kbd>{view.shortcut}</kbd>
        <h3>{view.title}</h3>
        <p>{view.text}</p>
        <p className="muted">Click the highlighted button above to continue</p>
        <footer className="dialog-footer">
          <button type="button" onClick={() => closeTutorial(false)}>
            Skip
          </button>
          {index > 0 ? (
            <button type="button" onClick={() => setStep(index - 1)}>
              Back
            </button>
          ) : null}
          <button
            type="button"
            className="primary"
            onClick={() => (last ? closeTutorial(true) : setStep(index + 1))}
          >
            {last ? "Finish" : "Next"}
          </button>
        </footer>
      </div>
    </div>
  );
}
