// The guide's steps: seven in the full guide, three in the quick one. Shortcuts read as the shell
// registered them.
import { modifiersOf, rowName, shortcutName, type ReportRow } from "../session/hotkey_names";

export type GuideStepId = "welcome" | "audio" | "invisible" | "session" | "answer" | "keys" | "tips";

export interface GuideStep {
  id: GuideStepId;
  kicker: string;
  title: string;
}

export const fullGuide: readonly GuideStep[] = [
  { id: "welcome", kicker: "Welcome", title: "Your quiet second mind in interviews" },
  { id: "audio", kicker: "Step 1 · Permissions & audio", title: "Can it hear both sides?" },
  { id: "invisible", kicker: "Step 2 · Invisibility", title: "Unseen, like a shinobi" },
  { id: "session", kicker: "Step 3 · Start a session", title: "Press Start Session before the call" },
  { id: "answer", kicker: "Step 4 · The one shortcut", title: "Ctrl + Enter — and only when you want" },
  { id: "keys", kicker: "Step 5 · Other shortcuts", title: "Hands on the keyboard" },
  { id: "tips", kicker: "Step 6 · Tips", title: "Small things that matter" },
];

const quickIds: GuideStepId[] = ["session", "answer", "keys"];

export function guideSteps(quick: boolean): GuideStep[] {
  if (!quick) return [...fullGuide];
  return quickIds.map((id, index) => ({
    ...(fullGuide.find((step) => step.id === id) as GuideStep),
    kicker: `Step ${index + 1} of ${quickIds.length}`,
  }));
}

// The title of the one-shortcut step: the Get Cue combination the shell holds.
export function stepTitle(step: GuideStep, rows: readonly ReportRow[] | null): string {
  if (step.id !== "answer") return step.title;
  return `${shortcutName(rows, "assist").text} — and only when you want`;
}

// Rows of the shortcut table (in its order) the guide lists by themselves.
const row = { moveUp: 16, zoomIn: 19, zoomOut: 20, shortcuts: 8, killAlias: 13, kill: 14 } as const;

export function guideShortcuts(rows: readonly ReportRow[] | null): [string, string][] {
  const name = (action: string) => shortcutName(rows, action).text;
  const move = rowName(rows, row.moveUp);
  const zoomIn = rowName(rows, row.zoomIn);
  const zoomOut = rowName(rows, row.zoomOut);
  const moveKeys = `${modifiersOf(move)} + Arrows${move.registered ? "" : " (not registered)"}`;
  return [
    [name("assist"), "Get Cue"],
    [name("screen"), "Read your screen (coding problem, slide)"],
    [name("mic"), "Mute / unmute your microphone"],
    [name("invisible"), "Invisible mode on / off"],
    [name("smart"), "Smart Mode (makes Cues slower)"],
    [name("mode"), "Choose interview mode"],
    [moveKeys, "Move the window"],
    [`${zoomIn.text} / ${zoomOut.text.replace(/-(?=( \(|$))/, "−")}`, "Bigger / smaller text"],
    [rowName(rows, row.shortcuts).text, "All shortcuts"],
    [rowName(rows, row.kill).text, "Emergency stop · skips final save"],
    [rowName(rows, row.killAlias).text, "Emergency stop (alias)"],
  ];
}

export function primaryLabel(index: number, total: number, quick: boolean): string {
  if (index === total - 1) return "Start using HalcyraAI";
  if (index === 0 && !quick) return "Check this laptop";
  return "Next";
}

// The short tutorial; an address still naming the older full-length video gets the short one.
export const shortTutorialVideo = "https://halcyra.ai/media/tutorial-45s.mp4";
const fullLengthVideo = "https://halcyra.ai/media/tutorial-full.mp4";

export function tutorialVideoUrl(configured: string | undefined): string {
  const value = (configured ?? "").trim();
  if (value === "" || value === fullLengthVideo) return shortTutorialVideo;
  return value;
}
