// Mounts the questionnaire, the guide and the buttons tour; what introduces itself at start is
// decided by the start-up of the main overlay view (onboarding_start).
import { useCallback, useEffect, useState } from "react";
import { readStoredUser } from "../../account/backend/token_store";
import { useStore } from "../store";
import { listenUiEvent, uiEvents } from "../window_events";
import { ButtonsTour } from "./buttons_tour";
import { GuideDialog } from "./guide_dialog";
import { guideDone } from "./onboarding_marks";
import { QuestionnaireDialog } from "./questionnaire_dialog";
import { useSettingsView } from "../settings/use_settings_view";
import "./onboarding.css";

const openFullGuide = () => useStore.getState().openGuide(0, false);
const openButtonsTour = () => useStore.getState().openTutorial();

function openQuickGuide(): void {
  const state = useStore.getState();
  if (!guideDone() && !state.compact) state.openGuide(0, true);
}

export function OnboardingLayer() {
  const guideOpen = useStore((s) => s.guideOpen);
  const tutorialOpen = useStore((s) => s.tutorialOpen);
  const [questionnaire, setQuestionnaire] = useState(false);
  const user = readStoredUser();
  const initialName = user?.user_metadata?.full_name ?? user?.user_metadata?.name ?? "";

  useEffect(() => listenUiEvent(uiEvents.personalize, () => setQuestionnaire(true)), []);
  const openQuestionnaire = useCallback(() => setQuestionnaire(true), []);
  useSettingsView("personalize", openQuestionnaire);
  useSettingsView("guide", openFullGuide);
  useSettingsView("buttonsTour", openButtonsTour);

  return (
    <>
      {questionnaire ? (
        <QuestionnaireDialog
          initialName={typeof initialName === "string" ? initialName : ""}
          onDone={() => {
            setQuestionnaire(false);
            openQuickGuide();
          }}
        />
      ) : null}
      {guideOpen ? <GuideDialog /> : null}
      {tutorialOpen ? <ButtonsTour /> : null}
    </>
  );
}
