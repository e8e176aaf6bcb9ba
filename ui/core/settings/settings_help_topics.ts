// The settings help: one topic per setting, grouped, searchable. The shortcuts in the titles are
// the ones the shell registered.
import { modifiersOf, rowName, shortcutName, type ReportRow } from "../session/hotkey_names";

export interface HelpTopic {
  group: string;
  title: string;
  text: string;
}

export const helpGroups = ["Audio", "Answers", "Reading", "Window", "Appearance", "Account", "Help"] as const;

export const helpTopics: readonly HelpTopic[] = [
  {
    group: "Audio",
    title: "Transcribe my mic too",
    text: "Also sends your own microphone for transcription, so your words appear as blue cards and go into the answer context. It adds a second stream and can make Cues slower; leave it off for the quickest answers.",
  },
  {
    group: "Audio",
    title: "Microphone mute · Ctrl + Alt + M",
    text: "Pauses and resumes listening to your microphone during a live session without stopping the interviewer's captions.",
  },
  {
    group: "Audio",
    title: "Show live captions",
    text: "Shows or hides the live caption cards. Hiding captions does not stop transcription: Cues still hear the whole conversation.",
  },
  {
    group: "Audio",
    title: "Languages",
    text: "Fixes the language of the interview. Captions and Cues use it until you change it; the choice is kept on this device.",
  },
  {
    group: "Answers",
    title: "Get Cue · Ctrl + Alt + Enter",
    text: "Asks for a quiet suggested answer to the latest question. Nothing is whispered on its own: press it when the interviewer finishes, and again for a follow-up.",
  },
  {
    group: "Answers",
    title: "Cue style",
    text: "Chooses how Cues are written: natural, concise, structured or in the STAR form for behavioural stories. The active mode remembers its style.",
  },
  {
    group: "Answers",
    title: "Smart Mode · Ctrl + Alt + D",
    text: "Lets the model think longer for hard coding and design questions. Answers get deeper but arrive more slowly.",
  },
  {
    group: "Answers",
    title: "Mode · Ctrl + Alt + T",
    text: "Switches the interview mode (technical, system design, behavioural or your own prompt profile), which shapes every Cue.",
  },
  {
    group: "Answers",
    title: "Context & reference documents · Ctrl + Alt + O",
    text: "Attaches your CV, a job description or project notes so Cues match your background. The text stays with this session until you reset it.",
  },
  {
    group: "Answers",
    title: "Tools & web search",
    text: "Custom tools add instructions or reference material to a mode; web search lets Cues look up facts the question needs.",
  },
  {
    group: "Answers",
    title: "Screen Vision · Ctrl + Alt + S",
    text: "Takes a screenshot of your desktop (without this overlay) and sends it with the next Cue, for coding problems, diagrams and slides.",
  },
  {
    group: "Reading",
    title: "Auto-follow · Ctrl + Alt + Shift + A",
    text: "Keeps the newest answer in view while it streams. Scrolling up pauses it; Jump to latest turns it back on.",
  },
  {
    group: "Reading",
    title: "Text size · Ctrl + Alt + + / − / 0",
    text: "Makes the overlay's text bigger or smaller in steps of 10%, from 80% to 160%; 0 resets it to 100%. The size is kept for the next start.",
  },
  {
    group: "Window",
    title: "Compact window & dragging",
    text: "Collapses the overlay to a small bar that stays on top of your meeting. Drag the header to move it; Ctrl + Alt + Shift + arrows move it from the keyboard, and the corner grip sets its width and reading height.",
  },
  {
    group: "Window",
    title: "Invisible Mode · Ctrl + Alt + I / H",
    text: "Asks the system to keep the overlay out of screen sharing and recordings. Where the system cannot guarantee it, the status says so: check the system check and share a single meeting window instead of the whole screen.",
  },
  {
    group: "Appearance",
    title: "Theme & window transparency",
    text: "Chooses the dark system theme or the light one, and how much the overlay's background lets the meeting show through. Text and buttons stay sharp.",
  },
  {
    group: "Account",
    title: "Session History & export PDF",
    text: "Lists your saved interview sessions and exports the current transcript, with questions and Cues, as a PDF file.",
  },
  {
    group: "Account",
    title: "End, Reset, Close & Sign out",
    text: "End stops the live session and offers to save it; Reset clears this workspace; Close quits the app; Sign out also forgets this device's sign-in.",
  },
  {
    group: "Account",
    title: "Privacy & account deletion",
    text: "Explains what is stored for your account and lets you delete the account and its saved sessions for good.",
  },
  {
    group: "Help",
    title: "System check, error codes & support",
    text: "The system check tests audio, invisibility and shortcuts and tells you how to fix each problem. Error codes explain the banners, and support tickets reach a person.",
  },
  {
    group: "Help",
    title: "Emergency stop · Ctrl + Alt + Shift + Q",
    text: "Quits HalcyraAI at once from any window, skipping the final save of the session.",
  },
  {
    group: "Help",
    title: "Keyboard navigation & Escape",
    text: "Tab and the arrow keys move through menus and dialogs; Escape closes the one on top and gives focus back to where you were.",
  },
];

// The keys each titled topic names, by the title's words before " · ".
const topicKeys: Record<string, (rows: readonly ReportRow[] | null) => string> = {
  "Microphone mute": (rows) => shortcutName(rows, "mic").text,
  "Get Cue": (rows) => shortcutName(rows, "assist").text,
  "Smart Mode": (rows) => shortcutName(rows, "smart").text,
  Mode: (rows) => shortcutName(rows, "mode").text,
  "Context & reference documents": (rows) => shortcutName(rows, "context").text,
  "Screen Vision": (rows) => shortcutName(rows, "screen").text,
  "Auto-follow": (rows) => shortcutName(rows, "autofollow").text,
  "Text size": (rows) => {
    const zoom = rowName(rows, 19);
    return `${modifiersOf(zoom)} + + / − / 0${zoom.registered ? "" : " (not registered)"}`;
  },
  "Invisible Mode": (rows) => {
    const [first, alias] = [rowName(rows, 4), rowName(rows, 5)];
    const key = (name: typeof alias) => name.combo.split(" + ").at(-1) ?? "";
    if (first.registered && alias.registered) return `${first.combo} / ${key(alias)}`;
    return [first, alias].map((name) => name.text).join(" / ");
  },
  "Emergency stop": (rows) => rowName(rows, 14).text,
};

export function topicsFor(rows: readonly ReportRow[] | null): HelpTopic[] {
  const move = modifiersOf(rowName(rows, 16));
  return helpTopics.map((topic) => {
    const [base] = topic.title.split(" · ");
    const keys = base === undefined ? undefined : topicKeys[base];
    const title = keys && base !== undefined ? `${base} · ${keys(rows)}` : topic.title;
    return { ...topic, title, text: topic.text.replace("Ctrl + Alt + Shift + arrows", `${move} + arrows`) };
  });
}

export function searchTopics(
  query: string,
  group: string | null,
  rows: readonly ReportRow[] | null = null,
): HelpTopic[] {
  const wanted = query.trim().toLowerCase();
  return topicsFor(rows).filter(
    (topic) =>
      (group === null || topic.group === group) &&
      (wanted === "" ||
        topic.title.toLowerCase().includes(wanted) ||
        topic.text.toLowerCase().includes(wanted) ||
        topic.group.toLowerCase().includes(wanted)),
  );
}

export function topicCount(n: number): string {
  return `${n} ${n === 1 ? "topic" : "topics"}`;
}
