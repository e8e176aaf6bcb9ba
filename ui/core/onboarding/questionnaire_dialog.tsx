// "Welcome to HalcyraAI": four optional steps that fill the profile and this device's answers.
import { useState } from "react";
import { cacheProfile, cachedProfile, experienceLevels, saveProfile } from "../../account/user_profile";
import { Dialog } from "../widgets/dialog";
import { readResearchAnswers, writeResearchAnswers, type ResearchAnswers } from "./onboarding_marks";
import { saveQuestionnaireSkip } from "./questionnaire_skip";
import {
  challengeChoices,
  discoveryChoices,
  draftFromProfile,
  goalChoices,
  profileFields,
  questionnaireSteps,
  timelineChoices,
  type Choice,
  type ProfileDraft,
} from "./questionnaire_model";

export const defaultSaveError = "Could not save. Please try again.";

function Select({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: string;
  choices: Choice[];
  onChange: (v: string) => void;
}) {
  return (
    <label className="field">
      <span>{label}</span>
      <select value={value} onChange={(event) => onChange(event.target.value)}>
        {choices.map((choice) => (
          <option key={choice.label} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function QuestionnaireDialog({ initialName, onDone }: { initialName: string; onDone: () => void }) {
  const [step, setStep] = useState(0);
  const [draft, setDraft] = useState<ProfileDraft>(() => draftFromProfile(cachedProfile(), initialName));
  const [answers, setAnswers] = useState<ResearchAnswers>(() => readResearchAnswers());
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const edit = (patch: Partial<ProfileDraft>) => setDraft((old) => ({ ...old, ...patch }));
  const answer = (patch: Partial<ResearchAnswers>) => setAnswers((old) => ({ ...old, ...patch }));

  const skip = () => {
    if (saving) return;
    cacheProfile({ ...(cachedProfile() ?? {}), onboarding_completed: true });
    onDone();
    void saveQuestionnaireSkip();
  };

  const finish = async () => {
    setSaving(true);
    setError(null);
    try {
      await saveProfile(profileFields(draft, initialName));
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : defaultSaveError);
      setSaving(false);
      return;
    }
    writeResearchAnswers({ ...answers, completedAt: new Date().toISOString() });
    setSaving(false);
    onDone();
  };

  const heading = questionnaireSteps[step] ?? questionnaireSteps[0];
  return (
    <Dialog label="Welcome to HalcyraAI" onClose={skip} className="questionnaire">
      <header className="questionnaire-head">
        <p className="kicker">Your quiet advantage</p>
        <button type="button" onClick={skip}>
          Skip for now
        </button>
      </header>
      <h2>Welcome to HalcyraAI</h2>
      <p className="muted">A short, optional introduction. Skip at any time.</p>
      <p className="muted">
        {`Step ${step + 1} of 4`} <span>{`0${step + 1} / 04`}</span>
      </p>
      <h3>{heading.heading}</h3>
      <p className="muted">{heading.subtitle}</p>
      {step === 0 ? (
        <div className="fields">
          <label className="field">
            <span>What should we call you?</span>
            <input
              value={draft.name}
              maxLength={100}
              placeholder="Your name"
              onChange={(e) => edit({ name: e.target.value })}
            />
          </label>
          <fieldset>
            <legend>Additional profile details · optional</legend>
            <label className="field">
              <span>Age</span>
              <input
                type="number"
                min={16}
                max={120}
                value={draft.age}
                onChange={(e) => edit({ age: e.target.value })}
              />
            </label>
            <label className="field">
              <span>Date of birth</span>
              <input
                type="date"
                value={draft.dateOfBirth}
                onChange={(e) => edit({ dateOfBirth: e.target.value })}
              />
            </label>
          </fieldset>
        </div>
      ) : null}
      {step === 1 ? (
        <div className="goal-choices" role="radiogroup" aria-label="Goal">
          {goalChoices.map((goal) => (
            <button
              key={goal.value}
              type="button"
              role="radio"
              aria-checked={draft.goal === goal.value}
              onClick={() => edit({ goal: goal.value })}
            >
              <strong>{goal.label}</strong>
              <span className="muted">{goal.hint}</span>
            </button>
          ))}
        </div>
      ) : null}
      {step === 2 ? (
        <div className="fields">
          <label className="field">
            <span>What role are you working toward?</span>
            <input
              value={draft.role}
              maxLength={150}
              placeholder="e.g. Product designer, Software engineer"
              onChange={(e) => edit({ role: e.target.value })}
            />
          </label>
          <Select
            label="Your experience"
            value={draft.experience}
            choices={experienceLevels.map((level) => ({ value: level, label: level }))}
            onChange={(experience) => edit({ experience })}
          />
          <Select
            label="When is your next interview or important meeting?"
            value={answers.timeline}
            choices={timelineChoices}
            onChange={(timeline) => answer({ timeline })}
          />
        </div>
      ) : null}
      {step === 3 ? (
        <div className="fields">
          <Select
            label="How did you find HalcyraAI?"
            value={answers.discovery}
            choices={discoveryChoices}
            onChange={(discovery) => answer({ discovery })}
          />
          <Select
            label="What would help you most?"
            value={answers.challenge}
            choices={challengeChoices}
            onChange={(challenge) => answer({ challenge })}
          />
          <label className="checkbox">
            <input
              type="checkbox"
              checked={answers.productUpdates}
              onChange={(e) => answer({ productUpdates: e.target.checked })}
            />
            <span>I’m interested in product updates and interview tips.</span>
          </label>
          <p className="muted">
            Research answers stay on this device and can be exported in Account settings. This preference does
            not subscribe you to emails.
          </p>
        </div>
      ) : null}
      {error ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : null}
      <footer className="dialog-footer">
        {step === 0 ? (
          <span className="muted">You can change this later.</span>
        ) : (
          <button type="button" onClick={() => setStep(step - 1)} disabled={saving}>
            Back
          </button>
        )}
        <button
          type="button"
          className="primary"
          disabled={saving}
          onClick={() => (step < 3 ? setStep(step + 1) : void finish())}
        >
          {saving ? "Saving…" : step < 3 ? "Continue" : "Make yourself at home"}
        </button>
      </footer>
    </Dialog>
  );
}
