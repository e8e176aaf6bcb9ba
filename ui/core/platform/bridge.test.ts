import { afterEach, describe, expect, it, vi } from "vitest";
import { ShellCommandError, isDesktop, listenShell, strictCall, tolerantCall } from "./bridge";
import { installFakeBridge, removeFakeBridge } from "../testing/fake_bridge";

afterEach(() => removeFakeBridge());

describe("desktop mode", () => {
  it("is decided by the injected bridge object alone", () => {
    expect(isDesktop()).toBe(false);
    installFakeBridge();
    expect(isDesktop()).toBe(true);
  });
});

describe("tolerantCall", () => {
  it("returns null without calling anything outside the desktop app", async () => {
    expect(await tolerantCall("get_hotkey_report")).toBeNull();
  });

  it("warns with the command's name and yields null when the command fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    installFakeBridge({
      get_hotkey_report: () => {
        throw new Error("poisoned lock: another task failed inside");
      },
    });
    expect(await tolerantCall("get_hotkey_report")).toBeNull();
    expect(warn).toHaveBeenCalledWith(
      "[native] get_hotkey_report failed:",
      "poisoned lock: another task failed inside",
    );
  });

  it("passes arguments and returns the command's value", async () => {
    const bridge = installFakeBridge({ set_capture_exclusion: (args) => ({ requested: args?.enabled }) });
    expect(await tolerantCall("set_capture_exclusion", { enabled: true })).toEqual({ requested: true });
    expect(bridge.callsOf("set_capture_exclusion")).toEqual([{ enabled: true }]);
  });
});

describe("strictCall", () => {
  it("rejects with the shell's exact failure text", async () => {
    installFakeBridge({
      wait_oauth_loopback: () => {
        throw new Error("Google sign-in timed out. Please try again.");
      },
    });
    const failure = strictCall("wait_oauth_loopback", { timeoutMs: 1 });
    await expect(failure).rejects.toBeInstanceOf(ShellCommandError);
    await expect(failure).rejects.toThrow("Google sign-in timed out. Please try again.");
  });

  it("fails outside the desktop app", async () => {
    await expect(strictCall("capture_desktop_png")).rejects.toBeInstanceOf(ShellCommandError);
  });
});

describe("listenShell", () => {
  it("delivers shell events until unsubscribed", () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = listenShell("halcyra-shortcut", (payload) => seen.push(payload));
    bridge.emit("halcyra-shortcut", "assist");
    stop();
    bridge.emit("halcyra-shortcut", "mic");
    expect(seen).toEqual(["assist"]);
  });
});
