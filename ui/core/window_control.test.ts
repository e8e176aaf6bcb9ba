import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "./testing/fake_backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "./testing/fake_bridge";

type WindowControl = typeof import("./window_control");
let bridge: FakeBridge;
let control: WindowControl;
let size = { width: 860, height: 300 };

beforeEach(async () => {
  size = { width: 860, height: 300 };
  bridge = installFakeBridge({
    window_inner_size: () => ({ width: size.width * 2, height: size.height * 2 }),
    window_scale_factor: () => 2,
    window_set_size: (args) => {
      size = { width: Number(args?.width), height: Number(args?.height) };
    },
  });
  vi.resetModules();
  control = await import("./window_control");
});

afterEach(() => removeFakeBridge());

const resizes = () => bridge.callsOf("window_set_size");

describe("requestWindowSize", () => {
  it.each([
    ["keeps the current logical width", 610, undefined, [{ width: 860, height: 610 }]],
    ["holds the height at 62 at least", 10, undefined, [{ width: 860, height: 62 }]],
    ["rounds the height", 400.6, 700.4, [{ width: 700, height: 401 }]],
    ["skips a change of 1 pixel or less", 301, undefined, []],
  ])("%s", async (_label, height, width, expected) => {
    control.requestWindowSize(height, width);
    await vi.waitFor(() => expect(bridge.callsOf("window_inner_size").length).toBeGreaterThan(0));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(resizes()).toEqual(expected);
  });

  it("runs only the latest of the requests that arrive while one runs, with the last width given", async () => {
    const first = deferred<null>();
    bridge.handlers.window_set_size = (args) => {
      size = { width: Number(args?.width), height: Number(args?.height) };
      return resizes().length === 1 ? first.promise : null;
    };
    control.requestWindowSize(500, 900);
    await vi.waitFor(() => expect(resizes()).toHaveLength(1));
    control.requestWindowSize(520);
    control.requestWindowSize(540);
    first.resolve(null);
    await vi.waitFor(() => expect(resizes()).toHaveLength(2));
    expect(resizes()[1]).toEqual({ width: 900, height: 540 });
  });

  it("does nothing outside the desktop app", async () => {
    removeFakeBridge();
    control.requestWindowSize(610);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(bridge.calls).toHaveLength(0);
  });

  it("warns when the window cannot be fitted", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.handlers.window_set_size = () => {
      throw new Error("no window");
    };
    control.requestWindowSize(610);
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith("Could not fit the desktop overlay", expect.anything()),
    );
  });
});

describe("requestWindowSize near the screen's bottom", () => {
  // The window dragged to y 900 (physical, scale 2: logical 450) on a screen whose work area is
  // 540 logical pixels high.
  let at = { x: 100, y: 900 };
  beforeEach(() => {
    at = { x: 100, y: 900 };
    bridge.handlers.window_outer_position = () => at;
    bridge.handlers.window_set_position = (args) => {
      at = { x: Number(args?.x), y: Number(args?.y) };
    };
    vi.spyOn(window.screen, "availHeight", "get").mockReturnValue(540);
  });
  afterEach(() => vi.restoreAllMocks());

  it("raises the window before it grows, and lowers it back after it shrinks", async () => {
    control.requestWindowSize(400);
    await vi.waitFor(() => expect(resizes()).toHaveLength(1));
    // 450 + 400 would pass 540: the top goes to 140 (280 physical) first.
    expect(bridge.calls.filter((c) => /set_/.test(c.cmd)).map((c) => c.cmd)).toEqual([
      "window_set_position",
      "window_set_size",
    ]);
    expect(at).toEqual({ x: 100, y: 280 });
    control.requestWindowSize(80);
    await vi.waitFor(() => expect(bridge.callsOf("window_set_position")).toHaveLength(2));
    expect(at).toEqual({ x: 100, y: 900 });
    expect(resizes()[1]).toEqual({ width: 860, height: 80 });
  });
});
