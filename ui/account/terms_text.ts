// The terms of use and the privacy notice shown from the settings menu's "Terms & Privacy".
export interface TermsSection {
  heading: string;
  paragraphs: string[];
}

export const termsTitle = "Terms & Privacy";

export const termsSections: TermsSection[] = [
  {
    heading: "Using HalcyraAI",
    paragraphs: [
      "HalcyraAI suggests answers; you decide what to say. Cues can be wrong or incomplete, so check anything that matters before you rely on it.",
      "Follow the rules of every meeting and interview you use it in. Where the law or the other side requires consent to transcribe a conversation, ask for it first.",
    ],
  },
  {
    heading: "What leaves this device",
    paragraphs: [
      "While a session runs, the meeting audio (and your microphone, only with “Transcribe my mic too” on) is streamed to the speech service for live captions.",
      "When you ask for a Cue, the question, the conversation so far, an attached document and, with Screen Vision, a screenshot of your screen are sent to the language model behind your HalcyraAI account.",
      "Finished sessions, your profile, modes, tools and support tickets are stored in your account. Diagnostics and usage reports never contain what was said.",
    ],
  },
  {
    heading: "Your control",
    paragraphs: [
      "Session History lists every saved session; you can export each one as a PDF or delete it.",
      "“Delete account and data” in your account removes your profile, documents, sessions, support messages and files from our active systems. Sign out to remove your sign-in from this device.",
    ],
  },
];
