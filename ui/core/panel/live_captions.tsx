// Live captions: one column per speaker, each following its newest text until the user scrolls
// up, with "Latest ↓" to return; a column's title lights up while that speaker is heard.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useStore } from "../store";
import { dispatchWorkspaceAction } from "../window_events";

function CaptionColumn({ title, text, speaking }: { title: string; text: string; speaking: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [away, setAway] = useState(false);

  useLayoutEffect(() => {
    const element = box.current;
    if (element && !away) element.scrollTop = element.scrollHeight;
  }, [text, away]);

  const leave = () => setAway(true);
  const onKey = (event: KeyboardEvent) => {
    if (["ArrowUp", "PageUp", "Home"].includes(event.key)) leave();
  };
  return (
    <section
      className="caption-column"
      aria-label={`${title} caption`}
      data-speaking={speaking ? "true" : "false"}
    >
      <h3>{title}</h3>
      <div
        ref={box}
        className="caption-text"
        tabIndex={0}
        data-following={away ? "false" : "true"}
        onWheel={(event) => {
          if (event.deltaY < 0) leave();
        }}
        onKeyDown={onKey}
        onScroll={(event) => {
          const element = event.currentTarget;
          if (element.scrollHeight - element.scrollTop - element.clientHeight <= 5) setAway(false);
        }}
      >
        <p className={text === "" ? "muted" : undefined}>{text === "" ? "Listening…" : text}</p>
      </div>
      {away ? (
        <button type="button" className="link" onClick={() => setAway(false)}>
          Latest ↓
        </button>
      ) : null}
    </section>
  );
}

export function LiveCaptions() {
  const interviewer = useStore((state) => state.liveInterviewerText);
  const candidate = useStore((state) => state.liveCandidateText);
  const withMic = useStore((state) => state.transcribeMic);
  const interviewerSpeaking = useStore((state) => state.liveInterviewerSpeaking);
  const candidateSpeaking = useStore((state) => state.liveCandidateSpeaking);
  return (
    <div className="live-captions" data-testid="live-captions" data-panel-scroll="">
      <div className="caption-columns">
        <CaptionColumn title="Interviewer" text={interviewer} speaking={interviewerSpeaking} />
        {withMic ? <CaptionColumn title="You" text={candidate} speaking={candidateSpeaking} /> : null}
      </div>
      {interviewer !== "" || candidate !== "" ? (
        <button type="button" onClick={() => dispatchWorkspaceAction("clear-captions")}>
          Clear live text
        </button>
      ) : null}
    </div>
  );
}
