// The buttons tour: ten steps, each pointing at the element marked data-tutorial="{id}".
import { rowName, shortcutName, type ReportRow } from "../session/hotkey_names";

export interface TourStep {
  id: string;
  title: string;
  shortcut: string;
  text: string;
}

export const tourSteps: readonly TourStep[] = [
  {
    id: "assist",
    title: "1. Get Cue",
    shortcut: "Ctrl + Enter",
    text: "Press it (or Ctrl + Enter) when you want a quiet Cue for the latest question.",
  },
  {
    id: "mic",
    title: "2. Microphone Capture",
    shortcut: "Ctrl + Alt + M",
    text: "Toggles live microphone listening. When on, HalcyraAI writes down what you say without interrupting you.",
  },
  {
    id: "screen",
    title: "3. Screen Vision",
    shortcut: "Ctrl + Alt + S",
    text: "Arms screen capture to snapshot coding problems, architecture diagrams, or slides on your display so the AI can read and solve them.",
  },
  {
    id: "smart",
    title: "4. Smart Mode",
    shortcut: "Ctrl + Alt + D",
    text: "Thinks longer for hard coding or design questions. Smart Mode makes Cues slower.",
  },
  {
    id: "invisible",
    title: "5. Window Invisibility",
    shortcut: "Ctrl + Alt + I",
    text: "Toggles display affinity to exclude HalcyraAI from screen shares (Zoom, Teams, Google Meet), keeping your Cues completely private.",
  },
  {
    id: "mode",
    title: "6. Specialized Interview Modes",
    shortcut: "Ctrl + Alt + T",
    text: "Switch between Technical Coding, System Design, Behavioral/Leadership, or create custom prompt profiles tailored to your target company.",
  },
  {
    id: "zoom",
    title: "7. Text Size & Scaling",
    shortcut: "Ctrl + Alt + / Ctrl -",
    text: "Increase or decrease the Cue font size with + and - so you can effortlessly glance at Cues from across your monitor during interviews.",
  },
  {
    id: "compact",
    title: "8. Minimize Overlay",
    shortcut: "Click Minimize",
    text: "Collapses HalcyraAI into a discreet floating mini-bar that stays on top of your interview window without blocking your view.",
  },
  {
    id: "more",
    title: "9. More Options & Transcripts",
    shortcut: "Click ...",
    text: "Export full session transcripts to text, view keyboard shortcuts, change appearance, restart this tutorial, or sign out.",
  },
  {
    id: "composer",
    title: "10. Composer & Context Attachments",
    shortcut: "Enter to Ask",
    text: "Type questions manually or attach resume and job description documents (.pdf, .txt) so Cues are tailored to your exact background.",
  },
];

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// A step's shortcut and text with the combinations the shell registered.
const tourActions: Record<string, string> = {
  assist: "assist",
  mic: "mic",
  screen: "screen",
  smart: "smart",
  invisible: "invisible",
  mode: "mode",
};
const zoomRows = { in: 19, out: 20 } as const;

export function tourStepView(step: TourStep, rows: readonly ReportRow[] | null): TourStep {
  const action = tourActions[step.id];
  if (action) {
    const name = shortcutName(rows, action).text;
    const text =
      step.id === "assist"
        ? `Press it (or ${name}) when you want a quiet Cue for the latest question.`
        : step.text;
    return { ...step, shortcut: name, text };
  }
  if (step.id === "zoom") {
    return { ...step, shortcut: `${rowName(rows, zoomRows.in).text} / ${rowName(rows, zoomRows.out).text}` };
  }
  return step;
}

export const holePadding = 8;
export const cardWidth = 340;
const defaultCardTop = 60;

export function holeFor(target: Box | null): Box | null {
  if (!target || target.width <= 0 || target.height <= 0) return null;
  return {
    left: target.left - holePadding,
    top: target.top - holePadding,
    width: target.width + 2 * holePadding,
    height: target.height + 2 * holePadding,
  };
}

// The step card sits under the hole, kept inside the window.
export function cardPosition(
  hole: Box | null,
  windowWidth: number,
  windowHeight: number,
): { top: number; left: number } {
  if (!hole) return { top: Math.max(0, Math.min(defaultCardTop, windowHeight - 120)), left: 24 };
  const top = Math.min(hole.top + hole.height + 14, windowHeight - 240);
  const left = Math.max(16, Math.min(hole.left, windowWidth - 360));
  return { top: Math.max(0, top), left };
}
