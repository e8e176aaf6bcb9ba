// Every settings row that opens a view: disabled until the owning area has mounted it, and with
// the real views mounted, choosing the row closes the menu and shows the right one.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AccountDialog } from "../../account/account_dialog";
import { LiveTranscriptExport } from "../../account/export/live_export_entry";
import { SupportDialog } from "../../account/support/support_dialog";
import { TermsLayer } from "../../account/terms_dialog";
import { ContextPicker } from "../../cue/documents/context_picker";
import { ModeEditorDialog } from "../../cue/modes/mode_editor_dialog";
import { ToolsDialog } from "../../cue/modes/tools_dialog";
import { ErrorCodesLayer } from "../../cue/view/error_codes_dialog";
import { OnboardingLayer } from "../onboarding/onboarding_layer";
import { ShortcutsDialog } from "../panel/shortcuts_dialog";
import { initialState, useStore } from "../store";
import { installFakeBackend } from "../testing/fake_backend";
import { HistoryView } from "../turns/history_view";
import { newTurn } from "../turns/turn";
import { SettingsLayer } from "./settings_layer";
import type { SettingsTab } from "./settings_menu";
import { registerSettingsView, settingsViewRegistry, type SettingsView } from "./view_registry";

interface RowCase {
  tab: SettingsTab;
  row: string | RegExp;
  view: SettingsView;
  /** The settings help's search text the row carries. */
  search?: string;
  /** What the user sees once the real view is open. */
  shows: () => Promise<unknown>;
}

const dialog = (name: string) => () => screen.findByRole("dialog", { name });
const helpWith = (search: string) => async () => {
  await screen.findByRole("dialog", { name: "Settings Help" });
  expect((screen.getByLabelText("Search settings or shortcuts") as HTMLInputElement).value).toBe(search);
};

const rows: RowCase[] = [
  { tab: "Audio", row: /^Languages/, view: "languages", shows: dialog("Language Settings") },
  {
    tab: "Audio",
    row: "Learn more about audio",
    view: "settingsHelp",
    search: "Audio",
    shows: helpWith("Audio"),
  },
  { tab: "Answers", row: /^Mode/, view: "mode", shows: dialog("Interview Modes & Documents") },
  { tab: "Answers", row: "Tools", view: "tools", shows: dialog("Tools & Dynamic Context") },
  {
    tab: "Answers",
    row: "Context",
    view: "context",
    shows: () => waitFor(() => expect(filePicks()).toContain("context-file-input")),
  },
  {
    tab: "Answers",
    row: "Learn more about answers",
    view: "settingsHelp",
    search: "Answers",
    shows: helpWith("Answers"),
  },
  {
    tab: "Window",
    row: "Learn more about window",
    view: "settingsHelp",
    search: "Window",
    shows: helpWith("Window"),
  },
  {
    tab: "Appearance",
    row: "Learn about appearance",
    view: "settingsHelp",
    search: "Appearance",
    shows: helpWith("Appearance"),
  },
  { tab: "Account", row: /^Profile/, view: "profile", shows: dialog("Your account") },
  {
    tab: "Account",
    row: /^Support & Helpdesk Tickets/,
    view: "support",
    shows: dialog("Help and support tickets"),
  },
  { tab: "Account", row: "Session History", view: "history", shows: dialog("Session History") },
  {
    tab: "Account",
    row: "Export transcript PDF",
    view: "exportTranscript",
    shows: () =>
      waitFor(() => expect(useStore.getState().statusText).toBe("Transcript PDF downloaded"), {
        timeout: 5000,
      }),
  },
  {
    tab: "Account",
    row: "Personalize HalcyraAI",
    view: "personalize",
    shows: dialog("Welcome to HalcyraAI"),
  },
  {
    tab: "Account",
    row: "Learn more about account",
    view: "settingsHelp",
    search: "Account",
    shows: helpWith("Account"),
  },
  { tab: "Help", row: "Settings Help", view: "settingsHelp", search: "", shows: helpWith("") },
  { tab: "Help", row: "Shortcuts", view: "shortcuts", shows: dialog("Shortcuts") },
  {
    tab: "Help",
    row: "Guide & tutorial",
    view: "guide",
    shows: async () => {
      await screen.findByRole("dialog", { name: "HalcyraAI guide" });
      expect(screen.getByText("Your quiet second mind in interviews")).toBeTruthy();
    },
  },
  { tab: "Help", row: "System check", view: "systemCheck", shows: dialog("Is this laptop ready?") },
  { tab: "Help", row: "Show me the buttons", view: "buttonsTour", shows: dialog("Show me the buttons") },
  {
    tab: "Help",
    row: "Error codes & fixes",
    view: "errorCodes",
    shows: async () => {
      const codes = await screen.findByRole("dialog", { name: "Error codes & fixes" });
      expect(within(codes).getByText("HY-UNK-000")).toBeTruthy();
    },
  },
  { tab: "Help", row: "Terms & Privacy", view: "terms", shows: dialog("Terms & Privacy") },
];

let picked: string[] = [];
const filePicks = () => picked;

function openRow(tab: SettingsTab, row: string | RegExp): HTMLButtonElement {
  act(() => useStore.getState().setMoreOpen(true));
  fireEvent.click(screen.getByRole("tab", { name: tab }));
  return screen.getByRole("menuitem", { name: row }) as HTMLButtonElement;
}

beforeEach(() => {
  localStorage.clear();
  // The quick guide a first start opens by itself would stand in front of the views.
  localStorage.setItem("halcyraai.guide.v3", "1");
  useStore.setState(initialState());
  // The export row is offered only while the session has turns.
  useStore
    .getState()
    .addTurn(newTurn({ id: "t1", interviewerText: "Why us?", candidateText: "", source: "typed" }));
  installFakeBackend();
  picked = [];
  vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
    if (this.type === "file") picked.push(this.dataset.testid ?? "");
  });
  // The PDF download: a blob address and a link the page clicks.
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:pdf", revokeObjectURL: () => {} }));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  settingsViewRegistry.setState(
    Object.fromEntries(Object.keys(settingsViewRegistry.getState()).map((view) => [view, undefined])),
  );
});

describe("settings rows that open other areas' views", () => {
  it.each(rows.filter((row) => !["languages", "systemCheck", "settingsHelp"].includes(row.view)))(
    "$tab › $row is disabled while its view is not mounted, then opens it after closing the menu",
    ({ tab, row, view, search }) => {
      render(<SettingsLayer />);
      const entry = openRow(tab, row);
      expect(entry.disabled).toBe(true);
      fireEvent.click(entry);
      expect(useStore.getState().moreOpen).toBe(true);

      const calls: { menuOpen: boolean; args: unknown[] }[] = [];
      const opener = (...args: unknown[]) => {
        calls.push({ menuOpen: useStore.getState().moreOpen, args });
      };
      act(() => {
        registerSettingsView(view, opener);
      });
      const enabled = screen.getByRole("menuitem", { name: row }) as HTMLButtonElement;
      expect(enabled.disabled).toBe(false);
      fireEvent.click(enabled);
      expect(calls).toEqual([{ menuOpen: false, args: search === undefined ? [] : [search] }]);
      expect(screen.queryByRole("menu", { name: "Settings" })).toBeNull();
    },
  );

  it("a view that unmounts takes its row back; a later host's registration is kept", () => {
    const first = vi.fn();
    const second = vi.fn();
    const dropFirst = registerSettingsView("terms", first);
    registerSettingsView("terms", second);
    dropFirst();
    render(<SettingsLayer />);
    fireEvent.click(openRow("Help", "Terms & Privacy"));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();

    const { unmount } = render(<TermsLayer />);
    unmount();
    expect((openRow("Help", "Terms & Privacy") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("with every area's view mounted", () => {
  function MountedViews() {
    return (
      <>
        <HistoryView />
        <ShortcutsDialog />
        <ContextPicker />
        <ModeEditorDialog />
        <ToolsDialog />
        <SupportDialog />
        <AccountDialog />
        <LiveTranscriptExport />
        <TermsLayer />
        <ErrorCodesLayer />
        <SettingsLayer />
        <OnboardingLayer />
      </>
    );
  }

  it.each(rows)("$tab › $row closes the menu and opens its view", async ({ tab, row, shows }) => {
    render(<MountedViews />);
    const entry = openRow(tab, row);
    expect(entry.disabled).toBe(false);
    fireEvent.click(entry);
    expect(useStore.getState().moreOpen).toBe(false);
    expect(screen.queryByRole("menu", { name: "Settings" })).toBeNull();
    await shows();
  });

  it("without turns the menu offers no transcript export", () => {
    useStore.getState().resetWorkspace();
    render(<MountedViews />);
    act(() => useStore.getState().setMoreOpen(true));
    fireEvent.click(screen.getByRole("tab", { name: "Account" }));
    expect(screen.queryByRole("menuitem", { name: "Export transcript PDF" })).toBeNull();
    expect(screen.getByRole("menuitem", { name: "Session History" })).toBeTruthy();
  });
});
