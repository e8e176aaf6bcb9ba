// The reading panel's height and the window height for a stage, in logical pixels.
import type { OverlayStage } from "./overlay_stage";

export interface SizeRecord {
  panel: number;
  total: number;
  maxPanel: number;
}

export interface SizeInputs {
  stage: OverlayStage;
  contentHeight: number;
  availableHeight: number;
  /** The bar above the panel: the header and every row shown with it. */
  chromeHeight?: number;
  userLimit?: number;
  /** The least panel height at which every control in it shows (the reading parts scrolled). */
  controlsHeight?: number;
}

export const defaultChromeHeight = 42;
export const defaultUserLimit = 520;

export function panelSize(input: SizeInputs): SizeRecord {
  const bar = Math.ceil(input.chromeHeight ?? defaultChromeHeight) + 8;
  const room = Math.max(100, input.availableHeight - bar - 34);
  const limit = input.userLimit ?? defaultUserLimit;
  // The limits are for reading: a panel never gets so short that its controls (the typing box,
  // the meters) are cut off; the window then grows past the room below it and moves up to fit.
  const readingLimit = Math.min(input.stage === "question" ? 280 : Math.max(110, Math.min(520, limit)), room);
  const maxPanel = Math.max(readingLimit, Math.ceil(input.controlsHeight ?? 0));
  const panel =
    input.stage === "pill" ? 0 : Math.min(maxPanel, Math.max(110, Math.ceil(input.contentHeight)));
  return { panel, total: bar + (panel > 0 ? panel + 8 : 0), maxPanel };
}

export function startSize(stage: OverlayStage): SizeRecord {
  return panelSize({ stage, contentHeight: 180, availableHeight: 900 });
}

export function sameSize(a: SizeRecord, b: SizeRecord): boolean {
  return a.panel === b.panel && a.total === b.total && a.maxPanel === b.maxPanel;
}

// The user's reading-height limit from a grip height: what is left after the bar and margins.
export function limitFromGripHeight(height: number, chromeHeight: number | null): number {
  return Math.min(520, Math.max(185, height - (chromeHeight ?? 44) - 30));
}
