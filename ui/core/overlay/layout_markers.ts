// The attributes through which views tell the overlay's sizing what they are. Views of other
// areas mark their elements with these instead of the sizing knowing their classes.
export const layoutMarkers = {
  panelColumn: "data-panel-column",
  /** A container inside the column whose own children are measured, like the column's. */
  panelContent: "data-panel-content",
  answerStream: "data-answer-stream",
  /** A part of the column that scrolls when the panel is short, so the controls below stay. */
  panelScroll: "data-panel-scroll",
  overlayHeader: "data-overlay-header",
  /** A row of the bar above the reading panel (the header and the session's pill row). */
  overlayChrome: "data-overlay-chrome",
  modal: "data-modal",
  settingsMenu: "data-settings-menu",
  dialogBackdrop: "data-dialog-backdrop",
  fullscreenOverlay: "data-fullscreen-overlay",
  tourCard: "data-tour-card",
  dialogTop: "data-dialog-top",
} as const;

export const dialogSelector = [
  '[role="dialog"]',
  '[aria-modal="true"]',
  `[${layoutMarkers.modal}]`,
  `[${layoutMarkers.fullscreenOverlay}] > section`,
  `[${layoutMarkers.tourCard}]`,
].join(", ");

export const openSelector = [
  dialogSelector,
  `[${layoutMarkers.settingsMenu}]`,
  `[${layoutMarkers.dialogBackdrop}]`,
  `[${layoutMarkers.fullscreenOverlay}]`,
].join(", ");
