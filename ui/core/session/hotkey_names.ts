// The combinations the shell really registered, for every text that names a shortcut. The shell
// may register another form than the page's own keys (Ctrl+Alt+Enter for Ctrl+Enter on Linux),
// or fail to register one; its hotkey report says which, and the texts follow it.
import { useSyncExternalStore } from "react";
import { isDesktop, tolerantCall } from "../platform/bridge";
import type { HotkeyReport } from "../platform/bridge_contract";
import { shortcutTable, type ShortcutRow } from "./shortcut_table";

/** A row of the report; `desktop_trigger`, the trigger the desktop's shortcut service shows when
 * it bound the row (a Wayland session, where the user may pick another one). */
export type ReportRow = Pick<HotkeyReport, "action" | "combo" | "registered"> & { desktop_trigger?: unknown };

let report: readonly ReportRow[] | null = null;
const listeners = new Set<() => void>();

function announce(): void {
  for (const listener of listeners) listener();
}

// Reads the shell's report once registration has run (desktop only); the texts follow it.
export async function loadHotkeyReport(): Promise<readonly ReportRow[] | null> {
  if (!isDesktop()) return null;
  const rows = await tolerantCall("get_hotkey_report");
  if (Array.isArray(rows) && rows.length > 0) {
    report = rows;
    announce();
  }
  return report;
}

export function currentHotkeyReport(): readonly ReportRow[] | null {
  return report;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useHotkeyReport(): readonly ReportRow[] | null {
  return useSyncExternalStore(subscribe, currentHotkeyReport);
}

// For tests: forget the report.
export function resetHotkeyReport(): void {
  report = null;
  announce();
}

const modifiers = ["Ctrl", "Alt", "Shift", "Super", "Meta"];

/** "Ctrl+Alt+Num+" → ["Ctrl", "Alt", "Num+"]: the key itself may hold a plus. */
export function comboParts(combo: string): string[] {
  const parts: string[] = [];
  let rest = combo;
  for (;;) {
    const modifier = modifiers.find((m) => rest.startsWith(`${m}+`) && rest.length > m.length + 1);
    if (!modifier) break;
    parts.push(modifier);
    rest = rest.slice(modifier.length + 1);
  }
  return [...parts, rest];
}

export type ComboStyle = "spaced" | "tight";

export function formatCombo(combo: string, style: ComboStyle): string {
  return comboParts(combo).join(style === "spaced" ? " + " : "+");
}

/** How one shortcut reads, and whether the shell holds it. */
export interface ShortcutName {
  /** As the shell writes it: "Ctrl+Alt+Enter". */
  raw: string;
  /** In the chosen style: "Ctrl + Alt + Enter". */
  combo: string;
  registered: boolean;
  /** The combo, with " (not registered)" when the shell does not hold it. */
  text: string;
}

export const notRegistered = "not registered";

function rowCombo(row: ReportRow): string {
  return typeof row.desktop_trigger === "string" && row.desktop_trigger !== ""
    ? row.desktop_trigger
    : row.combo;
}

// Without a report: the form the shell registers by default on Linux, which the page's own
// matching (it ignores Alt) accepts as well.
function ownCombo(entry: ShortcutRow): string {
  return `Ctrl+Alt+${entry.shift ? "Shift+" : ""}${entry.label}`;
}

function named(raw: string, registered: boolean, style: ComboStyle): ShortcutName {
  const combo = formatCombo(raw, style);
  return { raw, combo, registered, text: registered ? combo : `${combo} (${notRegistered})` };
}

// One row of the table as the report gives it (the report follows the table's order). Without a
// report (the browser preview, or before the shell answered) the default form applies.
export function rowName(
  rows: readonly ReportRow[] | null,
  index: number,
  style: ComboStyle = "spaced",
): ShortcutName {
  const entry = shortcutTable[index] as ShortcutRow;
  const row = rows?.[index];
  if (rows === null || !row || row.action !== entry.action) return named(ownCombo(entry), true, style);
  return named(rowCombo(row), row.registered, style);
}

// An action's shortcut: its first registered row, else its first row, marked as not registered.
export function shortcutName(
  rows: readonly ReportRow[] | null,
  action: string,
  style: ComboStyle = "spaced",
): ShortcutName {
  const indices = shortcutTable.flatMap((entry, index) => (entry.action === action ? [index] : []));
  const names = indices.map((index) => rowName(rows, index, style));
  return names.find((name) => name.registered) ?? names[0] ?? named(action, false, style);
}

/** An action's shortcut as it reads now, following the report. */
export function useShortcutName(action: string, style: ComboStyle = "spaced"): ShortcutName {
  return shortcutName(useHotkeyReport(), action, style);
}

/** The modifiers of a shortcut without its key: "Ctrl + Alt + Shift". */
export function modifiersOf(name: ShortcutName, style: ComboStyle = "spaced"): string {
  return comboParts(name.raw)
    .slice(0, -1)
    .join(style === "spaced" ? " + " : "+");
}
