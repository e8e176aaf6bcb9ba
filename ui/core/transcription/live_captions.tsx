// The two caption columns while a session listens: "Interviewer" always, "You" when the
// microphone is transcribed too. The session panel places it; this only draws the store's text.
import "./live_captions.css";
import { useStore } from "../store";

function CaptionColumn({ title, text, speaking }: { title: string; text: string; speaking: boolean }) {
  return (
    <section
      className="live-caption"
      aria-label={`${title} caption`}
      data-speaking={speaking ? "true" : "false"}
    >
      <h3>{title}</h3>
      <p>{text === "" ? "Listening…" : text}</p>
    </section>
  );
}

export function LiveCaptions() {
  const sessionLive = useStore((state) => state.sessionLive);
  const shown = useStore((state) => state.liveTranscription);
  const transcribeMic = useStore((state) => state.transcribeMic);
  const interviewer = useStore((state) => state.liveInterviewerText);
  const candidate = useStore((state) => state.liveCandidateText);
  const interviewerSpeaking = useStore((state) => state.liveInterviewerSpeaking);
  const candidateSpeaking = useStore((state) => state.liveCandidateSpeaking);
  if (!sessionLive || !shown) return null;
  return (
    <div className="live-captions">
      <CaptionColumn title="Interviewer" text={interviewer} speaking={interviewerSpeaking} />
      {transcribeMic && <CaptionColumn title="You" text={candidate} speaking={candidateSpeaking} />}
    </div>
  );
}
