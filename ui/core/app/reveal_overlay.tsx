// The brand shown over the page at start-up: held, faded, then removed.
import { useEffect, useState } from "react";

export const revealTimings = { holdMs: 520, fadeMs: 420, reducedMs: 50 } as const;

function prefersReducedMotion(): boolean {
  return (
    typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}

export function RevealOverlay() {
  const [phase, setPhase] = useState<"shown" | "fading" | "gone">(() =>
    prefersReducedMotion() ? "fading" : "shown",
  );

  useEffect(() => {
    if (phase === "gone") return;
    const reduced = prefersReducedMotion();
    const delay =
      phase === "shown" ? revealTimings.holdMs : reduced ? revealTimings.reducedMs : revealTimings.fadeMs;
    const timer = window.setTimeout(() => setPhase(phase === "shown" ? "fading" : "gone"), delay);
    return () => window.clearTimeout(timer);
  }, [phase]);

  if (phase === "gone") return null;
  return (
    <div className={phase === "fading" ? "reveal fading" : "reveal"} aria-hidden="true" data-testid="reveal">
      <img className="mark" src="/brand-mark.svg" alt="" />
      <span className="word">HalcyraAI</span>
    </div>
  );
}
