import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readPreferences } from "../preferences";
import {
  captureStatusLabel,
  captureWarningBanner,
  invisibleTruth,
  type CaptureStatus,
} from "./capture_status";
import { planFit, type FitInputs } from "./fit_plan";
import { initialState } from "../store";
import { newTurn } from "../turns/turn";
import {
  deriveStage,
  overlayStage,
  type OverlayStage,
  type StageInputs,
  type StageState,
} from "./overlay_stage";
import { chromeHeight, contentHeight, controlsHeight } from "./measure";
import { OverlaySizer } from "./overlay_sizer";
import { limitFromGripHeight, panelSize, startSize } from "./panel_size";
import { gripResize, parseResizeDetail } from "./resize_grip";
import { RevealWatch } from "./reveal";

const idle: StageInputs = {
  compact: false,
  manualOpen: false,
  sessionLive: false,
  questionText: "",
  processing: false,
  hasAnswer: false,
  hasTurn: false,
  hasError: false,
};

describe("the stage", () => {
  it.each([
    ["nothing to show", {}, "pill"],
    ["collapsed with an answer", { compact: true, hasAnswer: true }, "pill"],
    ["collapsed with an error shown", { compact: true, hasError: true }, "workspace"],
    ["an answer", { hasAnswer: true, sessionLive: true, questionText: "What is a heap?" }, "answer"],
    ["a cue running", { processing: true }, "answer"],
    ["a pending turn", { hasTurn: true }, "answer"],
    ["a long enough live question", { sessionLive: true, questionText: "  Tell me more " }, "question"],
    ["a seven-character question", { sessionLive: true, questionText: " Why so " }, "pill"],
    ["a question without a live session", { questionText: "Tell me about yourself" }, "pill"],
    ["expanded by hand", { manualOpen: true }, "workspace"],
  ] as const)("%s", (_name, patch, stage) => {
    expect(deriveStage({ ...idle, ...patch })).toBe(stage);
  });
});

describe("the stage read from the store", () => {
  const turn = (answer: string) => ({
    ...newTurn({ id: "t1", interviewerText: "What is a heap?", candidateText: "", source: "typed" }),
    aiAnswer: answer,
  });
  it.each<[string, Partial<StageState>, OverlayStage]>([
    ["a fresh overlay", {}, "pill"],
    ["collapsed after a failed save", { compact: true, saveFailed: true }, "workspace"],
    ["collapsed while paused for silence", { compact: true, paused: true }, "workspace"],
    ["collapsed with an error status", { compact: true, status: "error" }, "workspace"],
    ["a pending turn without an answer yet", { pendingTurn: turn("") }, "answer"],
    ["an answered turn", { turns: [turn("A tree-shaped priority queue.")] }, "answer"],
    ["opened by the session", { panelOpen: true }, "workspace"],
    [
      "the user's caption when their mic is transcribed",
      { sessionLive: true, transcribeMic: true, liveCandidateText: "Can I explain?" },
      "question",
    ],
    [
      "the user's caption alone otherwise",
      { sessionLive: true, transcribeMic: false, liveCandidateText: "Can I explain?" },
      "pill",
    ],
  ])("%s", (_name, patch, stage) => {
    expect(overlayStage({ ...initialState(), ...patch })).toBe(stage);
  });
});

describe("the panel size", () => {
  it.each([
    [
      "a 300-pixel answer on a 900-pixel screen",
      { stage: "answer", contentHeight: 300, availableHeight: 900, chromeHeight: 42 },
      { maxPanel: 520, panel: 300, total: 358 },
    ],
    [
      "the pill has no panel",
      { stage: "pill", contentHeight: 300, availableHeight: 900 },
      { maxPanel: 520, panel: 0, total: 50 },
    ],
    [
      "a question never gets more than 280",
      { stage: "question", contentHeight: 600, availableHeight: 1080 },
      { maxPanel: 280, panel: 280, total: 338 },
    ],
    [
      "short content still gets 110",
      { stage: "answer", contentHeight: 20, availableHeight: 900 },
      { panel: 110, total: 168 },
    ],
    [
      "a header and a pill row make one taller bar",
      { stage: "answer", contentHeight: 300, availableHeight: 900, chromeHeight: 84 },
      { maxPanel: 520, panel: 300, total: 400 },
    ],
    [
      "a question's 280 limit is the panel's, under a bar of any height",
      { stage: "question", contentHeight: 600, availableHeight: 1080, chromeHeight: 120 },
      { maxPanel: 280, panel: 280, total: 416 },
    ],
    [
      "a fractional header rounds up",
      { stage: "answer", contentHeight: 200.2, availableHeight: 900, chromeHeight: 41.3 },
      { panel: 201, total: 259 },
    ],
    [
      "the user limit caps the panel",
      { stage: "answer", contentHeight: 600, availableHeight: 1080, userLimit: 185 },
      { maxPanel: 185, panel: 185 },
    ],
    [
      "a small screen leaves at least 100",
      { stage: "answer", contentHeight: 600, availableHeight: 120 },
      { maxPanel: 100, panel: 100 },
    ],
  ] as const)("%s", (_name, input, expected) => {
    expect(panelSize(input)).toMatchObject(expected);
  });

  it("starts from 180 pixels of content on a 900-pixel screen", () => {
    expect(startSize("answer")).toEqual({ panel: 180, total: 238, maxPanel: 520 });
  });
});

// A laid-out overlay: each element's top and bottom edge (page pixels) in data attributes, the
// way the real view stacks them; a scrolling region's full height in data-scroll.
function layOut(html: string): void {
  document.body.innerHTML = html;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const top = Number(this.getAttribute("data-top") ?? 0);
    const bottom = Number(this.getAttribute("data-bottom") ?? 0);
    return { top, bottom, height: bottom - top, left: 0, right: 0, width: 0, x: 0, y: top } as DOMRect;
  });
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
    return Number(this.getAttribute("data-scroll") ?? 0);
  });
}

describe("the bar above the panel", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });
  const overlay = (pillRow: string) => `
    <main data-top="100" data-bottom="600">
      <header data-overlay-header data-overlay-chrome data-top="107" data-bottom="141"></header>
      ${pillRow}
      <section><div data-panel-column>
        <p data-panel-scroll data-scroll="300"></p>
      </div></section>
    </main>`;

  it.each([
    ["the header alone", "", 41],
    [
      "the header and the session's pill row",
      '<div data-overlay-chrome data-top="147" data-bottom="183"></div>',
      83,
    ],
    ["a hidden pill row", '<div data-overlay-chrome hidden data-top="147" data-bottom="183"></div>', 41],
  ])("%s", (_name, pillRow, bar) => {
    layOut(overlay(pillRow));
    expect(chromeHeight()).toBe(bar);
  });

  it("is unknown when no row is marked, so the default bar applies", () => {
    layOut("<main></main>");
    expect(chromeHeight()).toBeNull();
  });

  it("the window takes the pill row, not only the header, on top of the panel", () => {
    layOut(overlay('<div data-overlay-chrome data-top="147" data-bottom="183"></div>'));
    const sizer = new OverlaySizer({ onSize: () => undefined });
    sizer.setStage("answer");
    sizer.measureNow();
    // Bar 83 + 8, the 300-pixel answer + the 2 measured around it, + 8.
    expect(sizer.size).toEqual({ panel: 302, total: 401, maxPanel: 520 });
    sizer.destroy();
  });

  it("the grip's reading limit leaves room for the whole bar", () => {
    layOut(overlay('<div data-overlay-chrome data-top="147" data-bottom="183"></div>'));
    const sizer = new OverlaySizer({ onSize: () => undefined });
    sizer.applyResizeEvent({ width: 900, height: 400 });
    sizer.setStage("answer");
    sizer.measureNow();
    // 400 − bar 83 − 30.
    expect(sizer.size.maxPanel).toBe(287);
    sizer.destroy();
  });
});

describe("the reading panel's content", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });
  // The column as the view pads it (8 above and below, 6 between rows): captions that scroll,
  // then the typing box and the meters, which must always show.
  const column = (captions: number) => `
    <div data-panel-column style="padding: 8px 12px; row-gap: 6px">
      <div data-panel-content style="row-gap: 8px">
        <div data-panel-scroll data-scroll="${captions}"></div>
        <div class="composer" data-top="0" data-bottom="80"></div>
        <footer data-top="0" data-bottom="30"></footer>
      </div>
    </div>`;

  it.each([
    // 300 + 80 + 30 + two gaps of 8, + the column's padding 16 and the panel's border 2.
    ["a long caption counts whole", 300, 444, 192],
    // A caption shorter than the least scrolling region counts as it is.
    ["a short caption", 20, 164, 164],
  ])("%s: content %d, controls %d", (_name, captions, content, controls) => {
    layOut(column(captions as number));
    const element = document.querySelector<HTMLElement>("[data-panel-column]")!;
    expect(contentHeight(element)).toBe(content);
    expect(controlsHeight(element)).toBe(controls);
  });

  it("an answer that fits gets its whole height, with no scrolling", () => {
    layOut(column(300));
    const sizer = new OverlaySizer({ onSize: () => undefined });
    sizer.setStage("answer");
    sizer.measureNow();
    expect(sizer.size.panel).toBe(444);
    sizer.destroy();
  });

  it.each([
    ["a question's 280 limit gives way to the controls", "question", 900, 350, 350],
    ["so does a short screen's room", "answer", 200, 350, 350],
    ["the limit holds while the controls fit in it", "question", 900, 120, 280],
  ] as const)("%s", (_name, stage, availableHeight, controls, maxPanel) => {
    expect(
      panelSize({ stage, contentHeight: 1000, availableHeight, controlsHeight: controls }),
    ).toMatchObject({ maxPanel, panel: maxPanel });
  });
});

describe("the resize grip", () => {
  const start = { x: 1000, y: 500, width: 860, height: 400 };
  it.each([
    ["a 1-pixel drag does nothing", 1001, 501, null],
    ["sideways keeps the reading height", 1100, 501, { width: 960 }],
    ["down and right", 1100, 600, { width: 960, height: 500 }],
    ["too narrow", 500, 500, { width: 480 }],
    ["too wide", 4000, 500, { width: 2560 }],
    ["too short", 1000, 100, { width: 860, height: 260 }],
    ["too tall", 1000, 3000, { width: 860, height: 1600 }],
  ] as const)("%s", (_name, x, y, expected) => {
    expect(gripResize(start, x, y)).toEqual(expected);
  });

  it.each([
    [200, 42, 185],
    [400, 44, 326],
    [900, null, 520],
    [300, null, 226],
  ] as const)("a grip height of %d with header %s gives the limit %d", (height, header, limit) => {
    expect(limitFromGripHeight(height, header)).toBe(limit);
  });

  it.each([
    [{ width: 900 }, { width: 900 }],
    [
      { width: 900, height: 500 },
      { width: 900, height: 500 },
    ],
    [{ width: Number.NaN }, null],
    [{ width: 900, height: Number.POSITIVE_INFINITY }, null],
    [{ width: "900" }, null],
    [null, null],
  ])("the event detail %j", (detail, parsed) => {
    expect(parseResizeDetail(detail)).toEqual(parsed);
  });
});

describe("fitting the window", () => {
  const base: FitInputs = {
    size: { panel: 300, total: 358, maxPanel: 520 },
    dialogsOpen: false,
    dialogDisplayed: false,
    dialogHeight: 0,
    menuDisplayed: false,
    menuScrollHeight: 0,
    screenAvailHeight: 1080,
    currentWidth: 900,
    rememberedWidth: null,
  };
  it("fits the panel when nothing is open", () => {
    expect(planFit(base)).toEqual({ height: 358, rememberedWidth: null });
  });
  it("grows for a tall dialog up to the screen minus 48, remembering the width", () => {
    expect(planFit({ ...base, dialogsOpen: true, dialogDisplayed: true, dialogHeight: 1500 })).toEqual({
      height: 1032,
      width: 900,
      rememberedWidth: 900,
    });
    expect(
      planFit({ ...base, dialogsOpen: true, dialogDisplayed: true, dialogHeight: 400.5, currentWidth: null }),
    ).toEqual({
      height: 449,
      width: 860,
      rememberedWidth: 860,
    });
  });
  it("restores the remembered width once the dialog closes", () => {
    expect(planFit({ ...base, rememberedWidth: 700 })).toEqual({
      height: 358,
      width: 700,
      rememberedWidth: null,
    });
  });
  it.each([
    ["keeps the height the grip was pressed at", 454, 454],
    ["still grows past it", 300, 358],
  ])("while the grip is held it %s", (_name, held, height) => {
    expect(planFit({ ...base, gripHeldHeight: held })).toMatchObject({ height });
    expect(planFit({ ...base, gripHeldHeight: null })).toMatchObject({ height: 358 });
  });
  it("makes room for the settings menu", () => {
    expect(planFit({ ...base, menuDisplayed: true, menuScrollHeight: 500 })).toMatchObject({ height: 564 });
    expect(planFit({ ...base, menuDisplayed: true, menuScrollHeight: 2000 })).toMatchObject({ height: 1064 });
  });
});

describe("stored text size and opacity", () => {
  beforeEach(() => localStorage.clear());
  it.each([
    [null, 100],
    ["137", 140],
    ["500", 160],
    ["10", 80],
    ["abc", 100],
    ["", 100],
  ])("text size %j reads as %d", (stored, zoom) => {
    if (stored !== null) localStorage.setItem("halcyraai.zoom", stored);
    expect(readPreferences().zoom).toBe(zoom);
  });
  it.each([
    [null, 100],
    ["40", 70],
    ["85.4", 85],
    ["120", 100],
    ["x", 100],
  ])("opacity %j reads as %d", (stored, opacity) => {
    if (stored !== null) localStorage.setItem("halcyraai.window_opacity", stored);
    expect(readPreferences().windowOpacity).toBe(opacity);
  });
});

describe("invisible mode's label and banner", () => {
  const record = (patch: Partial<CaptureStatus>): CaptureStatus => ({
    requested: true,
    applied: false,
    mode: "unsupported",
    supported: false,
    os_build: 0,
    remote_session: false,
    windows: [],
    warning: "",
    opacity_percent: 100,
    opacity_reverted: false,
    ...patch,
  });
  const excluded = {
    applied: true,
    mode: "exclude",
    windows: [{ label: "main", affinity: 17, ok: true, error: "" }],
  };
  it.each([
    [
      "no record, requested",
      null,
      true,
      "Invisible mode needs the desktop app (not available in the browser)",
      null,
      "unverified",
    ],
    ["no record, not requested", null, false, "Visible on this display", null, "off"],
    [
      "not requested",
      record({ requested: false, mode: "none" }),
      false,
      "Visible on this display",
      null,
      "off",
    ],
    [
      "requested where the platform cannot exclude",
      record({}),
      true,
      "Invisible mode could NOT be applied — see Diagnostics",
      "Invisible mode is NOT active — you may be visible in screen shares.",
      "not-active",
    ],
    [
      "fully excluded",
      record(excluded),
      true,
      "Invisible — hidden from screen share & recording",
      null,
      "on",
    ],
    [
      "excluded in a remote session",
      record({ ...excluded, remote_session: true }),
      true,
      "Invisible locally — see warning for Remote Desktop",
      "Remote Desktop session: invisible mode only protects this machine.",
      "on",
    ],
    [
      "monitor mode",
      record({ mode: "monitor" }),
      true,
      "Partly invisible — shows as a black box (Windows too old)",
      "Invisible mode is partial on this Windows version — you appear as a black box in screen shares.",
      "partial",
    ],
    [
      "one window not excluded",
      record({ ...excluded, windows: [{ label: "main", affinity: 0, ok: false, error: "x" }] }),
      true,
      "Invisible — hidden from screen share & recording",
      "Invisible mode is NOT active — you may be visible in screen shares.",
      "not-active",
    ],
  ] as const)("%s", (_name, status, requested, label, banner, truth) => {
    expect(captureStatusLabel(status, requested)).toBe(label);
    expect(captureWarningBanner(status)).toBe(banner);
    // What the header and the pill say: never "on" while the banner warns it is not.
    expect(invisibleTruth(status, requested)).toBe(truth);
  });
});

describe("revealing the collapsed overlay", () => {
  it("opens for a fresh question, not for every word of it, and again after a pause", () => {
    const watch = new RevealWatch();
    expect(watch.questionChanged("Tell", 0)).toBe(false);
    expect(watch.questionChanged("Tell me about", 100)).toBe(false);
    expect(watch.questionChanged("Tell me about yourself", 1000)).toBe(false);
    expect(watch.questionChanged("Tell me about yourself and", 2700)).toBe(true);
    expect(watch.questionChanged("", 2800)).toBe(false);
    expect(watch.questionChanged("What is a B-tree?", 2900)).toBe(true);
  });
});
