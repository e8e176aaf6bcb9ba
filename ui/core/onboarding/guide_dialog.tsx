// The guide: what the overlay does, a check of this laptop and the few controls that matter.
import { useEffect, useState, type ReactNode } from "react";
import { isTextInput } from "../typing_focus";
import {
  captureStatusLabel,
  currentCaptureStatus,
  setInvisibleMode,
  subscribeCaptureStatus,
} from "../overlay/capture_status";
import { Dialog } from "../widgets/dialog";
import { SystemCheckPanel } from "../settings/system_check_dialog";
import { useStore } from "../store";
import { guideShortcuts, guideSteps, primaryLabel, type GuideStepId } from "./guide_steps";
import { LevelMeters } from "./level_meters";
import { markGuideDone } from "./onboarding_marks";
import { TutorialVideo } from "./tutorial_video";

function InvisibleState() {
  const invisible = useStore((s) => s.invisible);
  const [record, setRecord] = useState(currentCaptureStatus);
  useEffect(() => subscribeCaptureStatus(setRecord), []);
  return (
    <div className="guide-invisible">
      <p>
        <strong>{invisible ? "On" : "Off"}</strong> · {captureStatusLabel(record, invisible)}
      </p>
      <button type="button" onClick={() => void setInvisibleMode(!invisible)}>
        {invisible ? "Turn off" : "Turn on"}
      </button>
    </div>
  );
}

const content: Record<GuideStepId, () => ReactNode> = {
  welcome: () => (
    <>
      <p>
        HalcyraAI listens to both sides of the call separately, writes them down live, and when you press the
        Get Cue shortcut gives you a short, private cue for the question you were just asked.
      </p>
      <p>This one-minute guide checks this laptop and shows the few things you need.</p>
      <TutorialVideo />
    </>
  ),
  audio: () => (
    <>
      <p>Speak — the Mic bar should move. Play any video — the Speakers bar should move.</p>
      <LevelMeters />
      <SystemCheckPanel groups={["audio"]} />
    </>
  ),
  invisible: () => (
    <>
      <p>
        Invisible mode asks the system to keep this overlay out of screen sharing and recordings. Where it
        cannot be guaranteed, the status below says so plainly.
      </p>
      <InvisibleState />
      <SystemCheckPanel groups={["invisibility"]} />
      <p className="muted">Before a real call, test with your meeting app's screen-share preview.</p>
    </>
  ),
  session: () => (
    <>
      <ul>
        <li>
          <strong>Listening</strong> — waiting for speech
        </li>
        <li>
          <strong>Transcribing</strong> — someone is speaking; text appears live
        </li>
        <li>
          <strong>Whispering</strong> — your Cue is on its way
        </li>
      </ul>
      <p>Pink cards are the interviewer, blue cards are you, gold is your Cue.</p>
    </>
  ),
  answer: () => (
    <>
      <p>Press Ctrl + Enter when the interviewer finishes the question.</p>
      <p>Nothing is whispered on its own: a follow-up question needs another press.</p>
    </>
  ),
  keys: () => (
    <dl className="guide-keys">
      {guideShortcuts.map(([keys, what]) => (
        <div key={keys}>
          <dt>
            <kbd>{keys}</kbd>
          </dt>
          <dd>{what}</dd>
        </div>
      ))}
    </dl>
  ),
  tips: () => (
    <ul>
      <li>Wear headphones, so the interviewer is not heard twice.</li>
      <li>Choose your Bluetooth headset before the call, not during it.</li>
      <li>Use the compact bar to keep the meeting in view.</li>
      <li>Attach your CV or the job description (Ctrl + Alt + O) for sharper Cues.</li>
      <li>Something wrong? Open this guide or the self-check from the settings menu.</li>
    </ul>
  ),
};

export function GuideDialog() {
  const quick = useStore((s) => s.guideQuick);
  const index = useStore((s) => s.guideStep);
  const setStep = useStore((s) => s.setGuideStep);
  const closeGuide = useStore((s) => s.closeGuide);
  const openTutorial = useStore((s) => s.openTutorial);
  const steps = guideSteps(quick);
  const at = Math.min(Math.max(0, index), steps.length - 1);
  const step = steps[at] ?? steps[0];
  const last = at === steps.length - 1;

  const close = () => {
    markGuideDone();
    closeGuide();
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTextInput(document.activeElement)) return;
      if (event.key === "ArrowRight" && at < steps.length - 1) setStep(at + 1);
      if (event.key === "ArrowLeft" && at > 0) setStep(at - 1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [at, steps.length, setStep]);

  if (!step) return null;
  return (
    <Dialog label="HalcyraAI guide" onClose={close} className="guide">
      <button type="button" className="dialog-close" aria-label="Close guide" onClick={close}>
        ×
      </button>
      <p className="kicker">{step.kicker}</p>
      <h2>{step.title}</h2>
      <div className="guide-body" data-guide-step={step.id}>
        {content[step.id]()}
      </div>
      <footer className="dialog-footer">
        <span className="step-dots" aria-label={`Step ${at + 1} of ${steps.length}`}>
          {steps.map((s, i) => (
            <span key={s.id} className={i === at ? "dot current" : "dot"} />
          ))}
        </span>
        {last ? (
          <button
            type="button"
            onClick={() => {
              markGuideDone();
              openTutorial();
            }}
          >
            Show me around
          </button>
        ) : (
          <button type="button" onClick={close}>
            Skip
          </button>
        )}
        {at > 0 ? (
          <button type="button" onClick={() => setStep(at - 1)}>
            Back
          </button>
        ) : null}
        <button type="button" className="primary" onClick={() => (last ? close() : setStep(at + 1))}>
          {primaryLabel(at, steps.length, quick)}
        </button>
      </footer>
    </Dialog>
  );
}
