// At the start of the main overlay view: load the user's profile and decide whether the
// questionnaire, the quick guide or nothing introduces itself.
import { loadProfile } from "../../account/user_profile";
import { getAccessToken } from "../../account/backend/token_store";
import { useStore } from "../store";
import { dispatchUiEvent, uiEvents } from "../window_events";
import { decideOnboarding } from "./onboarding_decision";
import { guideDone, hasUnsuffixedProfileCache, skipPending } from "./onboarding_marks";
import { saveQuestionnaireSkip } from "./questionnaire_skip";

export async function loadProfileAndGuide(): Promise<void> {
  const profile = await loadProfile();
  const pending = skipPending();
  if (pending) void saveQuestionnaireSkip();
  const start = decideOnboarding({
    profile,
    signedIn: getAccessToken() !== null,
    unsuffixedProfileCached: hasUnsuffixedProfileCache(),
    guideDone: guideDone(),
    compact: useStore.getState().compact,
    skipPending: pending,
  });
  // The onboarding layer opens the questionnaire on this event, as the settings menu's row does.
  if (start === "questionnaire") dispatchUiEvent(uiEvents.personalize);
  else if (start === "quick-guide") useStore.getState().openGuide(0, true);
}
