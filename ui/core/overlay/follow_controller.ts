// Keeps the answer stream scrolled to the newest text while it streams, until the user scrolls
// away on purpose; scrolling back to the bottom (or End) resumes following.

export const bottomSlack = 24;

export function atBottom(element: HTMLElement): boolean {
  return element.scrollHeight - element.scrollTop - element.clientHeight <= bottomSlack;
}

function overflows(element: HTMLElement): boolean {
  return element.scrollHeight > element.clientHeight + 1;
}

export interface FollowOptions {
  onScrolledAwayChange?: (away: boolean) => void;
}

export class FollowController {
  private enabled = false;
  private away = false;
  private frame = 0;
  private touchY: number | null = null;
  private readonly resizeObserver: ResizeObserver | null;
  private readonly mutationObserver: MutationObserver;
  private readonly removers: (() => void)[] = [];

  constructor(
    private readonly container: HTMLElement,
    private readonly options: FollowOptions = {},
  ) {
    const follow = () => this.scheduleFollow();
    this.resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(follow) : null;
    this.resizeObserver?.observe(container);
    for (const child of Array.from(container.children)) this.resizeObserver?.observe(child);
    this.mutationObserver = new MutationObserver(() => {
      for (const child of Array.from(container.children)) this.resizeObserver?.observe(child);
      follow();
    });
    this.mutationObserver.observe(container, { childList: true, subtree: true, characterData: true });
    this.on("wheel", (event: WheelEvent) => this.onWheel(event));
    this.on("keydown", (event: KeyboardEvent) => this.onKey(event));
    this.on("pointerdown", (event: PointerEvent) => this.onPointer(event));
    this.on("touchstart", (event: TouchEvent) => (this.touchY = event.touches[0]?.clientY ?? null));
    this.on("touchmove", (event: TouchEvent) => this.onTouchMove(event));
    this.on("scroll", () => {
      if (this.away && atBottom(container)) this.setAway(false);
    });
  }

  private on<K extends keyof HTMLElementEventMap>(type: K, handler: (event: HTMLElementEventMap[K]) => void) {
    this.container.addEventListener(type, handler, { passive: true });
    this.removers.push(() => this.container.removeEventListener(type, handler));
  }

  get scrolledAway(): boolean {
    return this.away;
  }

  setEnabled(enabled: boolean): void {
    this.enabled = enabled;
    this.setAway(false);
    if (enabled) this.scheduleFollow();
  }

  resume(): void {
    this.setAway(false);
    this.scheduleFollow();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.resizeObserver?.disconnect();
    this.mutationObserver.disconnect();
    for (const remove of this.removers) remove();
  }

  private setAway(away: boolean): void {
    if (this.away === away) return;
    this.away = away;
    this.options.onScrolledAwayChange?.(away);
  }

  private scheduleFollow(): void {
    if (!this.enabled || this.away || this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (this.enabled && !this.away) this.container.scrollTop = this.container.scrollHeight;
    });
  }

  private onWheel(event: WheelEvent): void {
    if (event.ctrlKey || event.metaKey) return;
    if (event.deltaY < 0 && overflows(this.container)) this.setAway(true);
    else if (event.deltaY > 0 && atBottom(this.container)) this.resume();
  }

  private onKey(event: KeyboardEvent): void {
    if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    if (event.key === "End") this.resume();
    else if (["PageUp", "Home", "ArrowUp"].includes(event.key) && overflows(this.container))
      this.setAway(true);
  }

  private onPointer(event: PointerEvent): void {
    if (!overflows(this.container)) return;
    const box = this.container.getBoundingClientRect();
    const strip = Math.max(12, this.container.offsetWidth - this.container.clientWidth);
    if (event.clientX >= box.right - strip) this.setAway(true);
  }

  private onTouchMove(event: TouchEvent): void {
    const y = event.touches[0]?.clientY;
    if (y === undefined || this.touchY === null) return;
    if (y > this.touchY && overflows(this.container)) this.setAway(true);
    this.touchY = y;
  }
}
