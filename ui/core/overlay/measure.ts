// Reads the page's layout for the overlay's sizing: the reading panel's content height, the
// bar above the panel, and any open dialog or menu.
import { dialogSelector, layoutMarkers, openSelector } from "./layout_markers";

export function isDisplayed(element: Element): boolean {
  if (!(element instanceof HTMLElement)) return true;
  if (element.hidden) return false;
  const style = window.getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

// The smallest part of a scrolling region that still shows: a line or two of it.
export const scrollRegionMin = 48;

interface Heights {
  /** Every child at its full height. */
  full: number;
  /** Each scrolling region at its smallest useful height: what the panel needs for its controls. */
  least: number;
}

// The children's heights with the gaps between them, both ways in one pass (style reads are the
// cost here).
function childrenHeights(container: HTMLElement): Heights {
  let full = 0;
  let least = 0;
  let shown = 0;
  for (const child of Array.from(container.children)) {
    if (!(child instanceof HTMLElement) || !isDisplayed(child)) continue;
    if (window.getComputedStyle(child).position === "absolute") continue;
    shown += 1;
    if (child.hasAttribute(layoutMarkers.panelContent)) {
      const inner = childrenHeights(child);
      full += inner.full;
      least += inner.least;
      continue;
    }
    let height: number;
    const scrolls =
      child.hasAttribute(layoutMarkers.answerStream) || child.hasAttribute(layoutMarkers.panelScroll);
    if (child.hasAttribute(layoutMarkers.answerStream)) {
      const inner = child.firstElementChild;
      height = inner instanceof HTMLElement ? inner.scrollHeight : child.scrollHeight;
    } else if (scrolls) {
      height = child.scrollHeight;
    } else {
      height = child.getBoundingClientRect().height;
    }
    full += height;
    least += scrolls ? Math.min(height, scrollRegionMin) : height;
  }
  const gap = Number.parseFloat(window.getComputedStyle(container).rowGap) || 0;
  const gaps = gap * Math.max(0, shown - 1);
  return { full: full + gaps, least: least + gaps };
}

// The column's own padding and the panel's border: the panel's height holds them too.
function frameHeight(column: HTMLElement): number {
  const style = window.getComputedStyle(column);
  return (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0) + 2;
}

/** The panel's content height, and the least height at which every control in it shows. */
export function panelHeights(column: HTMLElement): Heights {
  const children = childrenHeights(column);
  const frame = frameHeight(column);
  return { full: children.full + frame, least: children.least + frame };
}

export function contentHeight(column: HTMLElement): number {
  return panelHeights(column).full;
}

// The least panel height at which every control in the column shows, the reading parts scrolled.
export function controlsHeight(column: HTMLElement): number {
  return panelHeights(column).least;
}

// The bar above the reading panel, which the window always shows: from the overlay's top edge
// to the bottom of its last displayed row (the header, the session's pill row), so the padding
// and the gaps between rows count too. The reading-height limits apply to the panel alone.
export function chromeHeight(): number | null {
  const rows = Array.from(document.querySelectorAll(`[${layoutMarkers.overlayChrome}]`)).filter(isDisplayed);
  const root = rows[0]?.parentElement;
  if (!root) return null;
  const top = root.getBoundingClientRect().top;
  return Math.max(0, ...rows.map((row) => row.getBoundingClientRect().bottom - top));
}

// The visible dialog's full height, or null when none is shown. The dialog itself is never held
// to the window's height, so its scroll height is all it needs; a list inside it that scrolls by
// its own fixed height stays that height in any window, so its hidden rows do not count.
export function visibleDialogHeight(): number | null {
  const dialog = Array.from(document.querySelectorAll(dialogSelector)).find(isDisplayed);
  if (!(dialog instanceof HTMLElement)) return null;
  const top = Number(dialog.getAttribute(layoutMarkers.dialogTop) ?? 0);
  return dialog.scrollHeight + (Number.isFinite(top) ? Math.max(0, top) : 0);
}

export function anythingOpen(): boolean {
  return Array.from(document.querySelectorAll(openSelector)).some(isDisplayed);
}

export function settingsMenu(): HTMLElement | null {
  const menu = document.querySelector(`[${layoutMarkers.settingsMenu}]`);
  return menu instanceof HTMLElement && isDisplayed(menu) ? menu : null;
}
