// Whether a pointer button is down on the page. A window that changes size or place between a
// click's press and its release would lose the click, so fits wait for the release. A press that
// starts a window drag may never see its release in the page, so a hold ends on its own after a
// while, and when the pointer moves with no button down.
export const longestHoldMs = 1500;

export class PointerHold {
  private since: number | null = null;
  private expiry: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly onRelease: () => void) {}

  held(): boolean {
    return this.since !== null;
  }

  install(): () => void {
    const press = (event: PointerEvent) => {
      if (event.button !== 0) return;
      this.since = Date.now();
      if (this.expiry) clearTimeout(this.expiry);
      this.expiry = setTimeout(() => this.release(), longestHoldMs);
    };
    const release = () => this.release();
    const move = (event: PointerEvent) => {
      if (event.buttons === 0) this.release();
    };
    const options = { capture: true, passive: true } as const;
    window.addEventListener("pointerdown", press, options);
    window.addEventListener("pointerup", release, options);
    window.addEventListener("pointercancel", release, options);
    window.addEventListener("pointermove", move, options);
    window.addEventListener("blur", release);
    return () => {
      window.removeEventListener("pointerdown", press, options);
      window.removeEventListener("pointerup", release, options);
      window.removeEventListener("pointercancel", release, options);
      window.removeEventListener("pointermove", move, options);
      window.removeEventListener("blur", release);
      if (this.expiry) clearTimeout(this.expiry);
      this.since = null;
    };
  }

  private release(): void {
    if (this.since === null) return;
    this.since = null;
    if (this.expiry) clearTimeout(this.expiry);
    this.expiry = null;
    this.onRelease();
  }
}
