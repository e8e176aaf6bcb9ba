// What window size the overlay asks for once its measurements settle.
import type { SizeRecord } from "./panel_size";

export interface FitInputs {
  size: SizeRecord;
  dialogsOpen: boolean;
  dialogDisplayed: boolean;
  dialogHeight: number;
  menuDisplayed: boolean;
  menuScrollHeight: number;
  screenAvailHeight: number;
  currentWidth: number | null;
  rememberedWidth: number | null;
  /** The window's height when the grip was pressed, while it is held; else null. */
  gripHeldHeight?: number | null;
}

export interface FitPlan {
  height: number;
  width?: number;
  rememberedWidth: number | null;
}

export const fallbackWidth = 860;

// While the grip is held the window does not shrink: a header that wraps less as the window
// widens would pull the window's edge, and the grip, away from the pointer mid-drag.
export function heightWhileHeld(height: number, gripHeldHeight: number | null | undefined): number {
  return gripHeldHeight == null ? height : Math.max(height, gripHeldHeight);
}

export function planFit(input: FitInputs): FitPlan {
  if (input.dialogDisplayed && input.dialogsOpen) {
    const width = input.rememberedWidth ?? input.currentWidth ?? fallbackWidth;
    const height = Math.min(
      Math.max(100, input.screenAvailHeight - 48),
      Math.max(input.size.total, Math.ceil(input.dialogHeight) + 48),
    );
    return { height, width, rememberedWidth: width };
  }
  if (input.menuDisplayed) {
    const height = Math.min(
      input.screenAvailHeight - 16,
      Math.max(input.size.total, Math.ceil(input.menuScrollHeight + 64)),
    );
    return { height, rememberedWidth: input.rememberedWidth };
  }
  const height = heightWhileHeld(input.size.total, input.gripHeldHeight);
  if (input.rememberedWidth !== null) {
    return { height, width: input.rememberedWidth, rememberedWidth: null };
  }
  return { height, rememberedWidth: null };
}
