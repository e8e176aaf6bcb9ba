import { describe, expect, it } from "vitest";
import type { WorkspaceAction } from "../window_events";
import {
  confirmationView,
  discardNote,
  processingNote,
  saveFailedNote,
  type ConfirmationState,
} from "./confirmation";

function state(pendingAction: WorkspaceAction, patch: Partial<ConfirmationState> = {}): ConfirmationState {
  return {
    pendingAction,
    saveFailed: false,
    discardConfirm: false,
    ending: false,
    processing: false,
    ...patch,
  };
}

describe("the confirmation dialog", () => {
  it.each<[string, ConfirmationState, string, string, string | null, boolean]>([
    ["stop", state("stop"), "End this session?", "End & save", null, false],
    ["reset", state("reset"), "Reset the workspace?", "Save & continue", null, false],
    ["close", state("close"), "Save and close?", "Save & continue", null, false],
    ["signout", state("signout"), "Save and sign out?", "Save & continue", null, false],
    ["start", state("start"), "Start a new session?", "Save & continue", null, false],
    ["clear-captions", state("clear-captions"), "Clear live captions?", "Clear live captions", null, false],
    ["while saving", state("stop", { ending: true }), "End this session?", "Saving…", null, true],
    [
      "after a failed save",
      state("stop", { saveFailed: true }),
      "Session could not be saved",
      "Retry save",
      "Discard instead…",
      false,
    ],
    [
      "after Discard instead…",
      state("close", { saveFailed: true, discardConfirm: true }),
      "Session could not be saved",
      "Retry save",
      "Confirm discard & continue",
      false,
    ],
    ["while a cue runs", state("stop", { processing: true }), "End this session?", "End & save", null, true],
  ])("%s", (_label, input, title, primary, discard, primaryDisabled) => {
    const view = confirmationView(input);
    expect(view.title).toBe(title);
    expect(view.primary).toEqual({ label: primary, disabled: primaryDisabled });
    expect(view.discard?.label ?? null).toBe(discard);
    expect(view.cancel).toEqual({ label: "Cancel", disabled: input.ending });
  });

  it.each<[string, ConfirmationState, string[]]>([
    ["no notes normally", state("reset"), []],
    ["processing", state("stop", { processing: true }), [processingNote]],
    [
      "failed save then discard",
      state("stop", { saveFailed: true, discardConfirm: true }),
      [saveFailedNote, discardNote],
    ],
  ])("notes: %s", (_label, input, notes) => {
    expect(confirmationView(input).notes).toEqual(notes);
  });

  it("clearing captions says history is kept", () => {
    expect(confirmationView(state("clear-captions")).description).toBe(
      "Clears the current live text and audio context. Saved questions, answers and history are kept.",
    );
  });
});
