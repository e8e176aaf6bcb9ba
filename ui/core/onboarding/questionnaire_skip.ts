// Skipping the questionnaire: done on this device at once, and saved to the profile in the
// background. Until that save goes through (offline, a backend error) the skip is remembered
// on the device and tried again at the next start, so the questionnaire does not come back.
import { cachedProfile, saveProfile } from "../../account/user_profile";
import { storedUserId } from "../../account/backend/token_store";
import { markSkipPending } from "./onboarding_marks";

export async function saveQuestionnaireSkip(): Promise<void> {
  const uid = storedUserId();
  markSkipPending(true, uid);
  try {
    await saveProfile({ ...(cachedProfile() ?? {}), onboarding_completed: true });
    markSkipPending(false, uid);
  } catch (failure) {
    console.warn(
      "Could not save the skipped questionnaire; it is kept on this device until it can be",
      failure,
    );
  }
}
