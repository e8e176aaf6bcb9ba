// The profile questionnaire's choices and how its answers become a profile record.
import {
  experienceLevels,
  isPrimaryGoal,
  type PrimaryGoal,
  type UserProfile,
} from "../../account/user_profile";

export interface GoalChoice {
  value: PrimaryGoal;
  label: string;
  hint: string;
}

export const goalChoices: readonly GoalChoice[] = [
  {
    value: "coding",
    label: "Technical & coding interviews",
    hint: "Algorithms, data structures, live coding",
  },
  {
    value: "system_design",
    label: "System design & architecture",
    hint: "Scalability, cloud systems, high-level design",
  },
  { value: "behavioral", label: "Behavioral & leadership", hint: "Clear stories, culture fit, teamwork" },
  {
    value: "client_meetings",
    label: "Client & sales meetings",
    hint: "Talking points, objections, confident conversations",
  },
  {
    value: "general",
    label: "Practice & preparation",
    hint: "Build confidence before the real conversation",
  },
];

export interface Choice {
  value: string;
  label: string;
}

const withUnsaid = (labels: string[]): Choice[] => [
  { value: "", label: "Prefer not to say" },
  ...labels.map((label) => ({ value: label, label })),
];

export const timelineChoices = withUnsaid(["This week", "In 2–4 weeks", "In 1–3 months", "Just exploring"]);
export const discoveryChoices = withUnsaid([
  "A friend or colleague",
  "Google / search",
  "YouTube",
  "Instagram / TikTok",
  "LinkedIn",
  "Reddit / community",
  "Other",
]);
export const challengeChoices = withUnsaid([
  "Finding the right words",
  "Solving technical questions",
  "Explaining my thinking",
  "Managing nerves",
  "Understanding the question",
  "Preparing better examples",
]);

export const questionnaireSteps = [
  {
    heading: "A little more you.",
    subtitle: "A minute to make HalcyraAI feel like yours. Every question is optional.",
  },
  {
    heading: "What brings you here?",
    subtitle: "Choose the conversation you want to feel more confident in.",
  },
  {
    heading: "Make every cue relevant.",
    subtitle: "Your role and experience help us understand the depth you need.",
  },
  {
    heading: "Help shape what comes next.",
    subtitle: "Optional questions to guide product decisions and future marketing.",
  },
] as const;

export interface ProfileDraft {
  name: string;
  age: string;
  dateOfBirth: string;
  goal: PrimaryGoal;
  role: string;
  experience: string;
}

export function draftFromProfile(profile: UserProfile | null, initialName: string): ProfileDraft {
  return {
    name: profile?.full_name ?? initialName,
    age: typeof profile?.age === "number" ? String(profile.age) : "",
    dateOfBirth: profile?.date_of_birth ?? "",
    goal: isPrimaryGoal(profile?.primary_goal) ? profile.primary_goal : "general",
    role: profile?.target_role ?? "",
    experience:
      profile?.experience_level && (experienceLevels as readonly string[]).includes(profile.experience_level)
        ? profile.experience_level
        : experienceLevels[0],
  };
}

// An age the field allows (16 to 120), else null.
export function parseAge(text: string): number | null {
  if (text.trim() === "") return null;
  const age = Number(text);
  return Number.isInteger(age) && age >= 16 && age <= 120 ? age : null;
}

export function profileFields(draft: ProfileDraft, initialName: string): UserProfile {
  return {
    full_name: draft.name.trim().slice(0, 100) || initialName.trim() || "Member",
    age: parseAge(draft.age),
    date_of_birth: draft.dateOfBirth.trim() || null,
    primary_goal: draft.goal,
    target_role: draft.role.trim().slice(0, 150),
    experience_level: draft.experience,
  };
}
