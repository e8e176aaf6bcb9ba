// Fits the overlay window to what is shown: measures at most once per animation frame, and fits
// the window 40 ms after the measurements last changed, so a streaming answer never causes a
// resize storm.
import { isDesktop } from "../platform/bridge";
import { currentLogicalSize, requestWindowSize } from "../window_control";
import { heightWhileHeld, planFit } from "./fit_plan";
import { layoutMarkers } from "./layout_markers";
import { anythingOpen, chromeHeight, panelHeights, settingsMenu, visibleDialogHeight } from "./measure";
import { PointerHold } from "./pointer_hold";
import type { OverlayStage } from "./overlay_stage";
import {
  defaultUserLimit,
  limitFromGripHeight,
  panelSize,
  sameSize,
  startSize,
  type SizeRecord,
} from "./panel_size";
import { parseResizeDetail } from "./resize_grip";

export const fitDelayMs = 40;

function screenAvailHeight(): number {
  const height = window.screen?.availHeight;
  return typeof height === "number" && height > 0 ? height : 900;
}

// The room the panel may take: the whole work area, wherever the window is; a window that would
// pass the screen's bottom edge rises to fit (window placement), rather than squeezing the panel
// into what is left below a window the user put near the bottom.
function pageAvailableHeight(): number {
  return isDesktop() ? screenAvailHeight() : window.innerHeight;
}

export interface SizerOptions {
  /** Called with every new size record. */
  onSize: (size: SizeRecord) => void;
}

function panelColumn(): HTMLElement | null {
  const column = document.querySelector(`[${layoutMarkers.panelColumn}]`);
  return column instanceof HTMLElement ? column : null;
}

export class OverlaySizer {
  size: SizeRecord;
  private stage: OverlayStage = "pill";
  private limit = defaultUserLimit;
  private dialogHeight = 0;
  private dialogsOpen = false;
  private pageSize = "";
  private rememberedWidth: number | null = null;
  private gripHeldHeight: number | null = null;
  private frame = 0;
  private fitTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly cleanups: (() => void)[] = [];
  private resizeObserver: ResizeObserver | null = null;
  private readonly observed = new WeakSet<Element>();
  // A fit waits while a pointer button is down on the page, so that a click's press and release
  // land on the same control.
  private readonly pointer = new PointerHold(() => this.scheduleFit());
  /** Measurements taken, for tests that check the once-per-frame rule. */
  measurements = 0;
  /** Window fits requested, for the same tests. */
  fits = 0;

  constructor(private readonly options: SizerOptions) {
    this.size = startSize("pill");
  }

  install(): () => void {
    const schedule = () => this.scheduleMeasure();
    this.resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    const mutations = new MutationObserver(schedule);
    // Streaming text changes text nodes in place, so character data counts too.
    mutations.observe(document.body, {
      childList: true,
      subtree: true,
      characterData: true,
      attributes: true,
      attributeFilter: ["hidden", "style", "class"],
    });
    window.addEventListener("resize", schedule);
    this.cleanups.push(
      this.pointer.install(),
      () => mutations.disconnect(),
      () => window.removeEventListener("resize", schedule),
      () => this.resizeObserver?.disconnect(),
    );
    this.scheduleMeasure();
    return () => this.destroy();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    if (this.fitTimer) clearTimeout(this.fitTimer);
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }

  setStage(stage: OverlayStage): void {
    if (stage === this.stage) return;
    this.stage = stage;
    this.scheduleMeasure();
  }

  // "halcyra:overlay-resize" from the grip: a new width, and maybe a new reading-height limit.
  applyResizeEvent(detail: unknown): void {
    const parsed = parseResizeDetail(detail);
    if (!parsed) return;
    if (parsed.height !== undefined) this.limit = limitFromGripHeight(parsed.height, chromeHeight());
    this.measureNow();
    requestWindowSize(heightWhileHeld(this.size.total, this.gripHeldHeight), parsed.width);
    this.scheduleMeasure();
  }

  // The grip pressed or let go; letting go fits the window to what is shown again.
  holdGrip(held: boolean): void {
    if (held === (this.gripHeldHeight !== null)) return;
    this.gripHeldHeight = held ? window.innerHeight : null;
    if (!held) this.scheduleFit();
  }

  scheduleMeasure(): void {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.measureNow();
    });
  }

  private observe(element: Element | null): void {
    if (!element || !this.resizeObserver || this.observed.has(element)) return;
    this.observed.add(element);
    this.resizeObserver.observe(element);
  }

  measureNow(): void {
    this.measurements += 1;
    const column = panelColumn();
    this.observe(column);
    for (const child of Array.from(column?.children ?? [])) this.observe(child);
    for (const row of Array.from(document.querySelectorAll(`[${layoutMarkers.overlayChrome}]`)))
      this.observe(row);
    let changed = false;

    const heights = column ? panelHeights(column) : null;
    const next = panelSize({
      stage: this.stage,
      contentHeight: heights?.full ?? 180,
      controlsHeight: heights?.least ?? 0,
      availableHeight: pageAvailableHeight(),
      chromeHeight: chromeHeight() ?? undefined,
      userLimit: this.limit,
    });
    if (!sameSize(next, this.size)) {
      this.size = next;
      this.options.onSize(next);
      changed = true;
    }
    const dialog = visibleDialogHeight();
    if (dialog !== null && Math.abs(dialog - this.dialogHeight) >= 2) {
      this.dialogHeight = dialog;
      changed = true;
    }
    const open = anythingOpen();
    if (open !== this.dialogsOpen) {
      this.dialogsOpen = open;
      changed = true;
    }
    const page = `${window.innerWidth}x${window.innerHeight}`;
    if (page !== this.pageSize) {
      this.pageSize = page;
      changed = true;
    }
    if (changed) this.scheduleFit();
  }

  private scheduleFit(): void {
    if (this.fitTimer) clearTimeout(this.fitTimer);
    this.fitTimer = setTimeout(() => {
      this.fitTimer = null;
      // Released, the hold schedules the fit again.
      if (this.pointer.held()) return;
      this.fit().catch((error: unknown) => console.warn("Could not fit the desktop overlay", error));
    }, fitDelayMs);
  }

  private async fit(): Promise<void> {
    if (!isDesktop()) return;
    const dialogDisplayed = visibleDialogHeight() !== null;
    let currentWidth: number | null = null;
    if (dialogDisplayed && this.dialogsOpen && this.rememberedWidth === null) {
      currentWidth = await currentLogicalSize().then(
        (size) => size.width,
        () => null,
      );
    }
    const menu = settingsMenu();
    const plan = planFit({
      size: this.size,
      dialogsOpen: this.dialogsOpen,
      dialogDisplayed,
      dialogHeight: this.dialogHeight,
      menuDisplayed: menu !== null,
      menuScrollHeight: menu?.scrollHeight ?? 0,
      screenAvailHeight: screenAvailHeight(),
      currentWidth,
      rememberedWidth: this.rememberedWidth,
      gripHeldHeight: this.gripHeldHeight,
    });
    this.rememberedWidth = plan.rememberedWidth;
    this.fits += 1;
    requestWindowSize(plan.height, plan.width);
  }
}
