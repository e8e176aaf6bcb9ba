// Where the overlay goes when its height changes: it grows downward from its top edge, and moves
// up only as far as it must to stay inside the screen's work area; once it fits where the user
// left it again, it goes back there.
export interface WorkArea {
  top: number;
  height: number;
}

export interface PlacementInput {
  /** The height the window asks for. */
  height: number;
  /** The window's top edge now. */
  top: number;
  area: WorkArea;
  /** Where the user left the window before a fit moved it up; null when it was not moved. */
  displacedFrom: number | null;
}

export interface Placement {
  height: number;
  /** The new top edge, or null when the window stays where it is. */
  top: number | null;
  displacedFrom: number | null;
}

export function placeInWorkArea({ height, top, area, displacedFrom }: PlacementInput): Placement {
  const fitted = Math.max(1, Math.min(height, area.height));
  const bottom = area.top + area.height;
  const home = displacedFrom ?? top;
  if (home + fitted <= bottom)
    return { height: fitted, top: home === top ? null : home, displacedFrom: null };
  const raised = Math.max(area.top, bottom - fitted);
  return { height: fitted, top: raised === top ? null : raised, displacedFrom: home };
}
