import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, useStore } from "../store";
import { installFakeBridge, removeFakeBridge } from "../testing/fake_bridge";
import { resetControllerState, startNow } from "./controller";
import { installCueHooks, resetCueHooks } from "./cue_hooks";
import { installSessionController, loadGlobalCombos } from "./install";
import { resetLiveLink } from "./live_link";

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
  resetControllerState();
  resetLiveLink();
  asked = 0;
  installCueHooks({ askCue: async () => void (asked += 1) });
  installFakeBridge({
    get_hotkey_report: () => [
      { action: "assist", combo: "Ctrl+Alt+Enter", registered: true, error_code: 0 },
      { action: "mic", combo: "Ctrl+Alt+M", registered: false, error_code: 4294957418 },
    ],
  });
  uninstall = installSessionController();
  await loadGlobalCombos();
  startNow();
  useStore.setState({ liveInterviewerText: "What is a partition?" });
});

afterEach(() => {
  uninstall();
  removeFakeBridge();
  resetCueHooks();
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
