// Attaching documents to a mode: every picked file is kept, and the active mode the cues use
// gets them too.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { initialState, useStore } from "../../core/store";
import { installFakeBackend } from "../../core/testing/fake_backend";
import { modeSources } from "./mode_records";
import { ModeEditorDialog } from "./mode_editor_dialog";

beforeEach(() => {
  useStore.setState(initialState());
  installFakeBackend();
});
afterEach(cleanup);

it("keeps every document of a multiple pick", async () => {
  useStore.getState().setModeOpen(true);
  render(<ModeEditorDialog />);
  fireEvent.click(await screen.findByRole("tab", { name: "Documents" }));
  const files = ["notes.txt", "faq.md", "plan.txt"].map(
    (name) => new File([`Text of ${name}, long enough to read.`], name, { type: "text/plain" }),
  );
  const input = screen.getByTestId("mode-source-input") as HTMLInputElement;
  Object.defineProperty(input, "files", { value: files, configurable: true });
  fireEvent.change(input);
  await waitFor(() => expect(screen.getByRole("tab", { name: "Documents (3)" })).toBeTruthy());
  expect(modeSources(useStore.getState().mode).map((source) => source.name)).toEqual([
    "notes.txt",
    "faq.md",
    "plan.txt",
  ]);
});
