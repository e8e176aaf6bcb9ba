// The overlay window is normally not focusable, so it never steals focus from the meeting.
// It becomes focusable exactly while the user can type into it.
import { isDesktop, strictCall } from "./platform/bridge";

const dialogSelector = '[role="dialog"], [aria-modal="true"], [data-modal]';

function isDisplayed(element: Element): boolean {
  if (!(element instanceof HTMLElement)) return true;
  if (element.hidden) return false;
  const style = window.getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

export function isTextInput(element: Element | null): element is HTMLElement {
  if (!element || !(element instanceof HTMLElement)) return false;
  if (element instanceof HTMLInputElement) return element.type !== "hidden" && isDisplayed(element);
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  return element.isContentEditable;
}

function dialogDisplayed(): boolean {
  return Array.from(document.querySelectorAll(dialogSelector)).some(isDisplayed);
}

export function installTypingFocus(): () => void {
  if (!isDesktop()) return () => {};
  let focusLost = true;
  let lastSent = false;
  let latest = 0;
  let chain: Promise<void> = Promise.resolve();

  const wanted = () => !focusLost && (dialogDisplayed() || isTextInput(document.activeElement));

  // Requests run in order; one superseded before it runs is skipped.
  const request = (enabled: boolean, always: boolean, then?: () => void) => {
    const id = ++latest;
    chain = chain.then(async () => {
      if (id !== latest) return;
      if (!always && enabled === lastSent) return;
      try {
        await strictCall("set_typing_focus", { enabled });
        lastSent = enabled;
        then?.();
      } catch (error) {
        console.warn("Could not enable text entry", error);
      }
    });
  };

  const reevaluate = () => request(wanted(), false);

  const onPress = (event: PointerEvent) => {
    const target =
      event.target instanceof Element
        ? event.target.closest("input, textarea, select, [contenteditable]")
        : null;
    if (!isTextInput(target)) return;
    focusLost = false;
    request(true, true, () => target.focus({ preventScroll: true }));
  };

  const onWindowBlur = () => {
    focusLost = true;
    request(false, false);
  };

  const observer = new MutationObserver(reevaluate);
  observer.observe(document.documentElement, { childList: true, subtree: true });
  document.addEventListener("pointerdown", onPress, true);
  document.addEventListener("focusin", reevaluate);
  document.addEventListener("focusout", reevaluate);
  window.addEventListener("blur", onWindowBlur);

  return () => {
    observer.disconnect();
    document.removeEventListener("pointerdown", onPress, true);
    document.removeEventListener("focusin", reevaluate);
    document.removeEventListener("focusout", reevaluate);
    window.removeEventListener("blur", onWindowBlur);
    latest += 1;
    if (lastSent) {
      lastSent = false;
      strictCall("set_typing_focus", { enabled: false }).catch((error: unknown) =>
        console.warn("Could not enable text entry", error),
      );
    }
  };
}
