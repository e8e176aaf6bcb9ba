// The guide's steps: seven in the full guide, three in the quick one.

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

export const guideShortcuts: readonly [string, string][] = [
  ["Ctrl + Enter", "Get Cue"],
  ["Ctrl + Alt + S", "Read your screen (coding problem, slide)"],
  ["Ctrl + Alt + M", "Mute / unmute your microphone"],
  ["Ctrl + Alt + I", "Invisible mode on / off"],
  ["Ctrl + Alt + D", "Smart Mode (makes Cues slower)"],
  ["Ctrl + Alt + T", "Choose interview mode"],
  ["Ctrl + Alt + Shift + Arrows", "Move the window"],
  ["Ctrl + Alt + = / Ctrl + Alt + −", "Bigger / smaller text"],
  ["Ctrl + Alt + /", "All shortcuts"],
  ["Ctrl + Alt + Shift + Q", "Emergency stop · skips final save"],
  ["Ctrl + Alt + Q", "Emergency stop (alias)"],
];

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
