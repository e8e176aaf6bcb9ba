import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readPreferences } from "./preferences";
import { readJson, readString, writeString } from "./platform/storage";
import { installFakeBridge, removeFakeBridge } from "./testing/fake_bridge";
import { newTurn } from "./turns/turn";

async function freshStore() {
  vi.resetModules();
  return (await import("./store")).useStore;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

afterEach(() => {
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.className = "";
});

const emptyStorageDefaults = {
  appearance: "system",
  zoom: 100,
  windowOpacity: 100,
  autoFollow: true,
  liveTranscription: true,
  transcribeMic: true,
  language: "en",
  languageName: "English",
  status: "ready",
  statusText: "Cue ready",
  micOn: true,
  composerOpen: true,
  turns: [],
  sttStatus: "idle",
};

describe("start-up state", () => {
  it("starts from defaults with empty storage", async () => {
    const useStore = await freshStore();
    expect(useStore.getState()).toMatchObject({
      ...emptyStorageDefaults,
      mode: { id: "default", name: "Default" },
    });
  });

  it("starts from defaults when storage throws on every access", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("storage disabled", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("storage disabled", "SecurityError");
    });
    const useStore = await freshStore();
    expect(useStore.getState()).toMatchObject(emptyStorageDefaults);
    // Writes are ignored, the UI keeps working.
    expect(() => useStore.getState().setZoom(120)).not.toThrow();
    expect(useStore.getState().zoom).toBe(120);
  });

  it("treats malformed JSON as absent", async () => {
    localStorage.setItem("halcyraai.active_mode", "{not json");
    localStorage.setItem("halcyraai.custom_tools", "[1,");
    const useStore = await freshStore();
    expect(useStore.getState().mode.id).toBe("default");
    expect(useStore.getState().tools).toEqual([]);
    expect(readJson("halcyraai.active_mode")).toBeUndefined();
  });

  it("ignores a stored mode without a text name", async () => {
    localStorage.setItem("halcyraai.active_mode", JSON.stringify({ id: "m1", name: 7 }));
    expect((await freshStore()).getState().mode.id).toBe("default");
  });

  it("reads stored choices", async () => {
    localStorage.setItem("halcyraai.language", "fr");
    localStorage.setItem("halcyraai.autofollow", "off");
    localStorage.setItem("halcyraai.active_mode", JSON.stringify({ id: "m1", name: "Coding" }));
    localStorage.setItem("halcyraai.answer_style", "star");
    const state = (await freshStore()).getState();
    expect(state).toMatchObject({
      language: "fr",
      languageName: "French",
      autoFollow: false,
      answerStyle: "star",
    });
    expect(state.mode.name).toBe("Coding");
  });
});

describe("preferences", () => {
  it.each([
    ["halcyraai.zoom", "137", "zoom", 140],
    ["halcyraai.zoom", "500", "zoom", 160],
    ["halcyraai.zoom", "12", "zoom", 80],
    ["halcyraai.zoom", "big", "zoom", 100],
    ["halcyraai.window_opacity", "40", "windowOpacity", 70],
    ["halcyraai.window_opacity", "85.6", "windowOpacity", 86],
    ["halcyraai.window_opacity", "", "windowOpacity", 100],
    ["halcyraai.appearance", "light", "appearance", "light"],
    ["halcyraai.appearance", "dark", "appearance", "system"],
    ["halcyraai.live_transcription", "off", "liveTranscription", false],
    ["halcyraai.transcribe_mic", "maybe", "transcribeMic", true],
  ])("%s = %j reads as %s %j", (key, stored, field, expected) => {
    localStorage.setItem(key, stored);
    expect(readPreferences()[field as keyof ReturnType<typeof readPreferences>]).toBe(expected);
  });
});

describe("actions with side effects", () => {
  it("setLanguage persists, sets the status and announces the change", async () => {
    const useStore = await freshStore();
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener("halcyra:language-changed", listener);
    useStore.getState().setLanguage(" DE ");
    window.removeEventListener("halcyra:language-changed", listener);
    expect(readString("halcyraai.language")).toBe("de");
    expect(useStore.getState().statusText).toBe("Language fixed: German (de)");
    expect(heard).toEqual([{ code: "de", name: "German" }]);
  });

  it("setMic sets the listening or paused status", async () => {
    const useStore = await freshStore();
    useStore.getState().setMic(false);
    expect(useStore.getState()).toMatchObject({
      micOn: false,
      status: "ready",
      statusText: "Microphone paused",
    });
    useStore.getState().setMic(true);
    expect(useStore.getState()).toMatchObject({
      micOn: true,
      status: "listening",
      statusText: "Listening for a Cue",
    });
  });

  it("setAppearance applies the theme attributes", async () => {
    const useStore = await freshStore();
    useStore.getState().setAppearance("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    useStore.getState().setAppearance("system");
    expect(document.documentElement.getAttribute("data-theme")).toBe("system");
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it.each([
    [85, 85, "on"],
    [40, 70, "on"],
    [100, 100, "off"],
    [Number.NaN, 100, "off"],
  ])(
    "setWindowOpacity(%s) applies %s with frost %s in the page and the shell",
    async (given, applied, frost) => {
      const bridge = installFakeBridge();
      try {
        const useStore = await freshStore();
        useStore.getState().setWindowOpacity(given);
        expect(useStore.getState().windowOpacity).toBe(applied);
        expect(document.documentElement.getAttribute("data-frost")).toBe(frost);
        expect(document.documentElement.style.getPropertyValue("--shell-opacity-dark")).toBe(
          String(applied / 100),
        );
        expect(bridge.callsOf("set_window_opacity")).toEqual([{ percent: applied }]);
      } finally {
        removeFakeBridge();
      }
    },
  );

  it("dialog setters close the settings menu", async () => {
    const useStore = await freshStore();
    useStore.getState().setMoreOpen(true);
    useStore.getState().setShortcutsOpen(true);
    expect(useStore.getState()).toMatchObject({ moreOpen: false, shortcutsOpen: true });
  });

  it("resetWorkspace empties the session's content", async () => {
    const useStore = await freshStore();
    useStore.setState({
      turns: [newTurn({ id: "t", interviewerText: "q", candidateText: "", source: "typed" })],
      screenshot: "png",
      lastError: "x",
    });
    const epoch = useStore.getState().workspaceEpoch;
    useStore.getState().resetWorkspace();
    expect(useStore.getState()).toMatchObject({
      turns: [],
      screenshot: null,
      lastError: null,
      workspaceEpoch: epoch + 1,
      statusText: "Workspace reset",
    });
  });

  it("setZoom stores the clamped step", async () => {
    const useStore = await freshStore();
    useStore.getState().setZoom(173);
    expect(useStore.getState()).toMatchObject({ zoom: 160, statusText: "Text size 160%" });
    expect(readString("halcyraai.zoom")).toBe("160");
    writeString("halcyraai.zoom", "90");
    useStore.getState().resetZoom();
    expect(readString("halcyraai.zoom")).toBe("100");
  });
});
