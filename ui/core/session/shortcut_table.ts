// The in-page shortcut table and the matching of key events against it. The shell's global
// shortcuts deliver the same actions; a combination the shell holds is left to the shell.

export interface ShortcutRow {
  action: string;
  shift: boolean;
  code: string;
  label: string;
  description: string;
}

const row = (
  action: string,
  shift: boolean,
  code: string,
  label: string,
  description: string,
): ShortcutRow => ({
  action,
  shift,
  code,
  label,
  description,
});

export const shortcutTable: readonly ShortcutRow[] = [
  row("assist", false, "Enter", "Enter", "Get Cue"),
  row("mic", false, "KeyM", "M", "Microphone"),
  row("screen", false, "KeyS", "S", "Screen Vision"),
  row("smart", false, "KeyD", "D", "Smart Mode (makes Cues slower)"),
  row("invisible", false, "KeyI", "I", "Window Invisibility"),
  row("invisible", false, "KeyH", "H", "Window Invisibility (alias)"),
  row("mode", false, "KeyT", "T", "Mode Selector"),
  row("context", false, "KeyO", "O", "Context File Attach"),
  row("shortcuts", false, "Slash", "/", "Shortcuts Reference"),
  row("reset", false, "KeyW", "W", "Reset Workspace (asks first)"),
  row("reset", false, "KeyR", "R", "Reset Workspace (alias)"),
  row("autofollow", true, "KeyA", "A", "Toggle Auto-follow"),
  row("logout", true, "KeyL", "L", "Sign out"),
  row("kill", false, "KeyQ", "Q", "Emergency stop (alias)"),
  row("kill", true, "KeyQ", "Q", "Emergency stop (no final save)"),
  row("move-left", true, "ArrowLeft", "Left", "Move window left"),
  row("move-up", true, "ArrowUp", "Up", "Move window up"),
  row("move-right", true, "ArrowRight", "Right", "Move window right"),
  row("move-down", true, "ArrowDown", "Down", "Move window down"),
  row("zoom-in", false, "Equal", "=", "Increase text size"),
  row("zoom-out", false, "Minus", "-", "Decrease text size"),
  row("zoom-reset", false, "Digit0", "0", "Reset text size"),
  row("zoom-in", true, "Equal", "=", "Increase text size (+)"),
  row("zoom-in", false, "NumpadAdd", "Num+", "Increase text size (keypad)"),
  row("zoom-out", false, "NumpadSubtract", "Num-", "Decrease text size (keypad)"),
];

/** The rows the Shortcuts dialog lists. */
export const listedShortcuts = shortcutTable.slice(0, 22);

export interface KeyLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
  isComposing: boolean;
}

export interface ShortcutMatch {
  row: ShortcutRow;
  /** "Ctrl+", "Alt+" when held, "Shift+" when the row needs it, then the label. */
  combo: string;
}

function rowMatches(entry: ShortcutRow, event: KeyLike): boolean {
  if (entry.shift !== event.shiftKey) return false;
  const code = event.code === "NumpadEnter" ? "Enter" : event.code;
  if (code) return entry.code === code;
  const key = event.key.toLowerCase();
  return (
    entry.label.toLowerCase() === key ||
    (entry.code === "Equal" && event.key === "+") ||
    entry.code.toLowerCase() === key
  );
}

export function matchShortcut(event: KeyLike): ShortcutMatch | null {
  if (!(event.ctrlKey || event.metaKey) || event.isComposing) return null;
  const entry = shortcutTable.find((candidate) => rowMatches(candidate, event));
  if (!entry) return null;
  return {
    row: entry,
    combo: `Ctrl+${event.altKey ? "Alt+" : ""}${entry.shift ? "Shift+" : ""}${entry.label}`,
  };
}

/**
 * A match is always kept from the page; it runs here unless the key is held down or the shell
 * holds the same combination globally (it delivers the action itself).
 */
export function runsInPage(match: ShortcutMatch, event: KeyLike, globalCombos: ReadonlySet<string>): boolean {
  return !event.repeat && !globalCombos.has(match.combo);
}
