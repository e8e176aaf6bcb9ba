// At the start of the main overlay view: load the user's profile and decide whether the
// questionnaire, the quick guide or nothing introduces itself.
import { loadProfile } from "../../account/user_profile";
import { getAccessToken } from "../../account/token_store";
import { useStore } from "../store";
import { dispatchUiEvent, uiEvents } from "../window_events";
import { decideOnboarding } from "./onboarding_decision";
import { guideDone, hasUnsuffixedProfileCache } from "./onboarding_marks";

export async function loadProfileAndGuide(): Promise<void> {
  const profile = await loadProfile();
  const start = decideOnboarding({
    profile,
    signedIn: getAccessToken() !== null,
    unsuffixedProfileCached: hasUnsuffixedProfileCache(),
    guideDone: guideDone(),
    compact: useStore.getState().compact,
  });
  // The onboarding layer opens the questionnaire on this event, as the settings menu's row does.
  if (start === "questionnaire") dispatchUiEvent(uiEvents.personalize);
  else if (start === "quick-guide") useStore.getState().openGuide(0, true);
}
