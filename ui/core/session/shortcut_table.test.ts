import { describe, expect, it } from "vitest";
import { listedShortcuts, matchShortcut, runsInPage, type KeyLike } from "./shortcut_table";

function key(parts: Partial<KeyLike>): KeyLike {
  return {
    key: "",
    code: "",
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    repeat: false,
    isComposing: false,
    ...parts,
  };
}

describe("matchShortcut", () => {
  it.each<[string, Partial<KeyLike>, string | null, string | null]>([
    ["Ctrl+Enter", { ctrlKey: true, code: "Enter", key: "Enter" }, "assist", "Ctrl+Enter"],
    [
      "Ctrl+Alt+Enter enters the combination",
      { ctrlKey: true, altKey: true, code: "Enter" },
      "assist",
      "Ctrl+Alt+Enter",
    ],
    ["NumpadEnter counts as Enter", { ctrlKey: true, code: "NumpadEnter" }, "assist", "Ctrl+Enter"],
    ["Command works like Ctrl", { metaKey: true, code: "KeyM" }, "mic", "Ctrl+M"],
    ["Shift picks the Shift row", { ctrlKey: true, shiftKey: true, code: "KeyQ" }, "kill", "Ctrl+Shift+Q"],
    ["a row that needs Shift does not match without it", { ctrlKey: true, code: "KeyA" }, null, null],
    ["Ctrl+Shift+= is zoom-in", { ctrlKey: true, shiftKey: true, code: "Equal" }, "zoom-in", "Ctrl+Shift+="],
    ["keypad plus", { ctrlKey: true, code: "NumpadAdd" }, "zoom-in", "Ctrl+Num+"],
    ["without a code the label decides", { ctrlKey: true, key: "m" }, "mic", "Ctrl+M"],
    ["without a code, + is zoom-in", { ctrlKey: true, key: "+" }, "zoom-in", "Ctrl+="],
    ["without Ctrl nothing matches", { code: "Enter" }, null, null],
    [
      "during text composition nothing matches",
      { ctrlKey: true, code: "Enter", isComposing: true },
      null,
      null,
    ],
    ["an unlisted key", { ctrlKey: true, code: "KeyZ" }, null, null],
  ])("%s", (_label, parts, action, combo) => {
    const match = matchShortcut(key(parts));
    expect(match?.row.action ?? null).toBe(action);
    expect(match?.combo ?? null).toBe(combo);
  });
});

describe("runsInPage", () => {
  const enter = key({ ctrlKey: true, code: "Enter" });
  const altEnter = key({ ctrlKey: true, altKey: true, code: "Enter" });
  it.each<[string, KeyLike, string[], boolean]>([
    ["runs when the shell holds nothing", enter, [], true],
    ["the shell holding Ctrl+Alt+Enter leaves Ctrl+Enter to the page", enter, ["Ctrl+Alt+Enter"], true],
    ["the shell's own combination runs once, from the shell", altEnter, ["Ctrl+Alt+Enter"], false],
    ["a held-down key runs once", { ...enter, repeat: true }, [], false],
  ])("%s", (_label, event, combos, runs) => {
    const match = matchShortcut(event);
    expect(match).not.toBeNull();
    expect(runsInPage(match!, event, new Set(combos))).toBe(runs);
  });

  it("the dialog lists the first 22 rows", () => {
    expect(listedShortcuts).toHaveLength(22);
    expect(listedShortcuts.at(-1)?.action).toBe("zoom-reset");
  });
});
