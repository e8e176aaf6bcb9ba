import { describe, expect, it } from "vitest";
import { comboParts, rowName, shortcutName, type ReportRow } from "./hotkey_names";
import { shortcutTable } from "./shortcut_table";

// The shell's report as it registers on Linux: each row's Ctrl+Alt form, in table order.
const linux: ReportRow[] = shortcutTable.map((entry) => ({
  action: entry.action,
  combo: `Ctrl+Alt+${entry.shift ? "Shift+" : ""}${entry.label}`,
  registered: true,
}));
const failing = (rows: ReportRow[], ...indices: number[]) =>
  rows.map((row, index) => (indices.includes(index) ? { ...row, registered: false } : row));

describe("naming a shortcut from the shell's report", () => {
  it.each([
    ["the registered combination", linux, "assist", "Ctrl + Alt + Enter"],
    [
      "the table as written, when the shell registered that",
      linux.map((r) => ({ ...r, combo: r.combo.replace("Alt+", "") })),
      "assist",
      "Ctrl + Enter",
    ],
    ["an alias that works when the first row failed", failing(linux, 4), "invisible", "Ctrl + Alt + H"],
    ["not registered at all", failing(linux, 4, 5), "invisible", "Ctrl + Alt + I (not registered)"],
    [
      "the trigger the desktop bound, when it says one",
      linux.map((r, i) => (i === 0 ? { ...r, desktop_trigger: "Super+G" } : r)),
      "assist",
      "Super + G",
    ],
    ["no report yet: the default form", null, "mic", "Ctrl + Alt + M"],
  ] as const)("%s", (_name, rows, action, text) => {
    expect(shortcutName(rows, action).text).toBe(text);
  });

  it("keeps a key that holds a plus whole", () => {
    expect(comboParts("Ctrl+Alt+Num+")).toEqual(["Ctrl", "Alt", "Num+"]);
    expect(rowName(linux, 23, "tight").text).toBe("Ctrl+Alt+Num+");
    expect(rowName(linux, 20).text).toBe("Ctrl + Alt + -");
  });
});
