// Reads the page's layout for the overlay's sizing: the reading panel's content height, the
// bar above the panel, and any open dialog or menu.
import { dialogSelector, layoutMarkers, openSelector } from "./layout_markers";

export function isDisplayed(element: Element): boolean {
  if (!(element instanceof HTMLElement)) return true;
  if (element.hidden) return false;
  const style = window.getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

function childrenHeight(container: HTMLElement): number {
  let sum = 0;
  let shown = 0;
  for (const child of Array.from(container.children)) {
    if (!(child instanceof HTMLElement) || !isDisplayed(child)) continue;
    if (window.getComputedStyle(child).position === "absolute") continue;
    shown += 1;
    if (child.hasAttribute(layoutMarkers.panelContent)) {
      sum += childrenHeight(child);
    } else if (child.hasAttribute(layoutMarkers.answerStream)) {
      const inner = child.firstElementChild;
      sum += inner instanceof HTMLElement ? inner.scrollHeight : child.scrollHeight;
    } else {
      sum += child.getBoundingClientRect().height;
    }
  }
  const gap = Number.parseFloat(window.getComputedStyle(container).rowGap) || 0;
  return sum + gap * Math.max(0, shown - 1);
}

export function contentHeight(column: HTMLElement): number {
  return childrenHeight(column) + 2;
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

function hiddenOverflow(element: Element): number {
  let largest = 0;
  for (const descendant of Array.from(element.querySelectorAll("*"))) {
    if (!(descendant instanceof HTMLElement)) continue;
    const overflowY = window.getComputedStyle(descendant).overflowY;
    if (overflowY !== "auto" && overflowY !== "scroll") continue;
    largest = Math.max(largest, descendant.scrollHeight - descendant.clientHeight);
  }
  return largest;
}

// The visible dialog's full height, or null when none is shown.
export function visibleDialogHeight(): number | null {
  const dialog = Array.from(document.querySelectorAll(dialogSelector)).find(isDisplayed);
  if (!(dialog instanceof HTMLElement)) return null;
  const top = Number(dialog.getAttribute(layoutMarkers.dialogTop) ?? 0);
  return dialog.scrollHeight + hiddenOverflow(dialog) + (Number.isFinite(top) ? Math.max(0, top) : 0);
}

export function anythingOpen(): boolean {
  return Array.from(document.querySelectorAll(openSelector)).some(isDisplayed);
}

export function settingsMenu(): HTMLElement | null {
  const menu = document.querySelector(`[${layoutMarkers.settingsMenu}]`);
  return menu instanceof HTMLElement && isDisplayed(menu) ? menu : null;
}
