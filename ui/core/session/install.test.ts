import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, useStore } from "../store";
import { installFakeBackend } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge } from "../testing/fake_bridge";
import { composeApp } from "../app/compose";
import { cueLimits } from "../../cue/stream/stall_watch";

function press(init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  window.dispatchEvent(event);
  return event;
}

let asked: number;
let uninstall: () => void;

beforeEach(async () => {
  localStorage.clear();
  useStore.setState(initialState());
  asked = 0;
  const app = composeApp({ cueLimits, now: () => Date.now() });
  // What reaches the cue engine is what the test counts.
  app.cue.run = async () => void (asked += 1);
  installFakeBackend();
  const bridge = installFakeBridge({
    get_hotkey_report: () => [
      { action: "assist", combo: "Ctrl+Alt+Enter", registered: true, error_code: 0 },
      { action: "mic", combo: "Ctrl+Alt+M", registered: false, error_code: 4294957418 },
    ],
  });
  uninstall = app.attach();
  await vi.waitFor(() => expect(bridge.callsOf("get_hotkey_report")).toHaveLength(1));
  await new Promise((resolve) => setTimeout(resolve, 0));
  app.session.startNow();
  useStore.setState({ liveInterviewerText: "What is a partition?" });
});

afterEach(() => {
  uninstall();
  removeFakeBridge();
});

describe("keys and global shortcuts together", () => {
  it("Ctrl+Alt+Enter held by the shell runs once: from the shell's event, not from the key", async () => {
    const key = press({ key: "Enter", code: "Enter", ctrlKey: true, altKey: true });
    expect(key.defaultPrevented).toBe(true);
    (window.__HALCYRA__ as unknown as { emit: (event: string, payload: unknown) => void }).emit(
      "halcyra-shortcut",
      " assist ",
    );
    await vi.waitFor(() => expect(asked).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(asked).toBe(1);
  });

  it.each<[string, KeyboardEventInit, boolean]>([
    ["Ctrl+Enter runs in the page", { key: "Enter", code: "Enter", ctrlKey: true }, true],
    ["a held-down key does not repeat", { key: "Enter", code: "Enter", ctrlKey: true, repeat: true }, false],
  ])("%s", async (_label, init, runs) => {
    press(init);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(asked).toBe(runs ? 1 : 0);
  });

  it("a combination the shell could not register still works in the page", () => {
    press({ key: "m", code: "KeyM", ctrlKey: true, altKey: true });
    expect(useStore.getState()).toMatchObject({ micOn: false, statusText: "Microphone paused" });
  });

  it("Escape closes the shortcut reference first", () => {
    useStore.getState().setShortcutsOpen(true);
    press({ key: "Escape", code: "Escape" });
    expect(useStore.getState()).toMatchObject({ shortcutsOpen: false, composerOpen: true });
  });
});
