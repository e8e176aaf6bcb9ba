// What introduces itself when the main overlay view mounts.
import type { UserProfile } from "../../account/user_profile";

export type OnboardingStart = "questionnaire" | "quick-guide" | "nothing";

export interface OnboardingFacts {
  profile: UserProfile | null;
  signedIn: boolean;
  unsuffixedProfileCached: boolean;
  guideDone: boolean;
  compact: boolean;
  // A skip of the questionnaire that this device has not saved yet.
  skipPending: boolean;
}

export function decideOnboarding(facts: OnboardingFacts): OnboardingStart {
  const quickGuide: OnboardingStart = !facts.guideDone && !facts.compact ? "quick-guide" : "nothing";
  if (facts.skipPending) return quickGuide;
  if (facts.profile) return facts.profile.onboarding_completed === false ? "questionnaire" : quickGuide;
  if (facts.signedIn && !facts.unsuffixedProfileCached) return "questionnaire";
  return quickGuide;
}
