import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { GuideDialog } from "../onboarding/guide_dialog";
import { ButtonsTour } from "../onboarding/buttons_tour";
import { initialState, useStore } from "../store";
import { LanguageDialog } from "./language_dialog";
import { SettingsLayer } from "./settings_layer";

beforeEach(() => {
  localStorage.clear();
  useStore.setState(initialState());
});
afterEach(cleanup);

describe("the settings menu", () => {
  it("moves between tabs with the arrow keys, wrapping, and Home and End", () => {
    act(() => useStore.getState().setMoreOpen(true));
    render(<SettingsLayer />);
    const audio = screen.getByRole("tab", { name: "Audio" });
    expect(document.activeElement).toBe(audio);
    fireEvent.keyDown(audio, { key: "ArrowLeft" });
    expect(screen.getByRole("tab", { name: "Help" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowRight" });
    expect(screen.getByRole("tab", { name: "Audio" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(document.activeElement as Element, { key: "End" });
    expect(screen.getByRole("tab", { name: "Help" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(document.activeElement as Element, { key: "Home" });
    expect(screen.getByRole("tab", { name: "Audio" }).getAttribute("aria-selected")).toBe("true");
  });

  it("asks before transcribing the microphone, and Keep off leaves it off", () => {
    act(() => useStore.getState().setTranscribeMic(false));
    act(() => useStore.getState().setMoreOpen(true));
    render(<SettingsLayer />);
    fireEvent.click(screen.getByRole("menuitem", { name: /Transcribe my mic too/ }));
    expect(useStore.getState().moreOpen).toBe(false);
    expect(screen.getByRole("dialog", { name: "Also transcribe your voice?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep off" }));
    expect(useStore.getState().transcribeMic).toBe(false);
    expect(localStorage.getItem("halcyraai.transcribe_mic")).toBe("off");
  });

  it("turns the microphone on only through the confirmation", () => {
    act(() => useStore.getState().setTranscribeMic(false));
    act(() => useStore.getState().setMoreOpen(true));
    render(<SettingsLayer />);
    fireEvent.click(screen.getByRole("menuitem", { name: /Transcribe my mic too/ }));
    fireEvent.click(screen.getByRole("button", { name: "Enable microphone transcription" }));
    expect(localStorage.getItem("halcyraai.transcribe_mic")).toBe("on");
  });

  it("sets the Cue style for the active mode too, so the next Cue's prompt uses it", async () => {
    const { modePrompt } = await import("../../cue/request/prompt_text");
    act(() =>
      useStore.getState().setMode({ ...useStore.getState().mode, id: "m1", answer_style: "natural" }),
    );
    act(() => useStore.getState().setMoreOpen(true));
    render(<SettingsLayer />);
    fireEvent.click(screen.getByRole("tab", { name: "Answers" }));
    fireEvent.change(screen.getByLabelText("Cue style"), { target: { value: "star" } });
    const { mode, answerStyle, language } = useStore.getState();
    expect([answerStyle, mode.answer_style]).toEqual(["star", "star"]);
    expect(localStorage.getItem("halcyraai.mode_answer_style.m1")).toBe("star");
    expect(JSON.parse(localStorage.getItem("halcyraai.active_mode") ?? "{}").answer_style).toBe("star");
    expect(modePrompt(mode, language, answerStyle)).toContain("ANSWER STYLE DIRECTIVE (STAR)");
  });

  it("sets opacity from the transparency slider", () => {
    act(() => useStore.getState().setMoreOpen(true));
    render(<SettingsLayer />);
    fireEvent.click(screen.getByRole("tab", { name: "Appearance" }));
    fireEvent.change(screen.getByLabelText("Window transparency"), { target: { value: "25" } });
    expect(useStore.getState().windowOpacity).toBe(75);
    expect(screen.getByText("25%")).toBeTruthy();
    expect(document.documentElement.getAttribute("data-frost")).toBe("on");
  });

  it("opens settings help with the tab's search", () => {
    act(() => useStore.getState().setMoreOpen(true));
    render(<SettingsLayer />);
    fireEvent.click(screen.getByRole("menuitem", { name: "Learn more about audio" }));
    const search = screen.getByLabelText("Search settings or shortcuts") as HTMLInputElement;
    expect(search.value).toBe("Audio");
    // The group's four topics, and any other whose text speaks of audio.
    for (const title of [
      "Transcribe my mic too",
      "Microphone mute · Ctrl + Alt + M",
      "Show live captions",
      "Languages",
    ]) {
      expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    }
    expect(screen.queryByRole("heading", { name: "Cue style" })).toBeNull();
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByText("No matching settings. Try a shorter search or choose All.")).toBeTruthy();
  });
});

describe("the language dialog", () => {
  it("finds Chinese by ZH, saves it, and offers the reset only away from English", () => {
    render(<LanguageDialog />);
    expect(
      (screen.getByRole("button", { name: "Reset to English (en)" }) as HTMLButtonElement).disabled,
    ).toBe(true);
    fireEvent.change(screen.getByLabelText("Search language"), { target: { value: "ZH" } });
    expect(screen.getByText("1 language")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Chinese/ }));
    expect(useStore.getState().language).toBe("zh");
    expect(useStore.getState().statusText).toBe("Language fixed: Chinese (zh)");
    expect(screen.getByText("Saved!")).toBeTruthy();
    expect(
      (screen.getByRole("button", { name: "Reset to English (en)" }) as HTMLButtonElement).disabled,
    ).toBe(false);
    fireEvent.change(screen.getByLabelText("Search language"), { target: { value: "xx" } });
    expect(screen.getByText("No matching language found")).toBeTruthy();
  });
});

describe("closing the guide and the tour", () => {
  it("escaping the guide marks it done", () => {
    act(() => useStore.getState().openGuide(0, true));
    render(<GuideDialog />);
    expect(screen.getByText("Step 1 of 3")).toBeTruthy();
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(screen.getByText("Step 2 of 3")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useStore.getState().guideOpen).toBe(false);
    expect(localStorage.getItem("halcyraai.guide.v3")).toBe("1");
  });

  it("escaping the tour does not mark it done; Finish does", () => {
    act(() => useStore.getState().openTutorial());
    const { unmount } = render(<ButtonsTour />);
    expect(screen.getByText("Step 1 of 10")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useStore.getState().tutorialOpen).toBe(false);
    expect(localStorage.getItem("halcyraai.tutorial.done")).toBeNull();
    unmount();
    act(() => {
      useStore.getState().openTutorial();
      useStore.getState().setTutorialStep(9);
    });
    render(<ButtonsTour />);
    fireEvent.click(screen.getByRole("button", { name: "Finish" }));
    expect(localStorage.getItem("halcyraai.tutorial.done")).toBe("1");
    expect(useStore.getState().tutorialDone).toBe(true);
  });
});
