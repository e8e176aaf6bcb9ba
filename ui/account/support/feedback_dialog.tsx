// "How was your session?": opened when a session with turns has ended with "stop".
import { useRef, useState } from "react";
import { useStore } from "../../core/store";
import { Dialog } from "../../core/widgets/dialog";
import { feedbackQuestions, maxCommentLength, sendSessionFeedback, type Ratings } from "./session_feedback";
import "../account_dialog.css";
import "./support.css";

const emptyRatings = (): Ratings => [null, null, null, null, null];

export function FeedbackDialog() {
  // The session controller opens the survey once an ended session's turns are saved (or
  // discarded), never while its confirmation is still asking.
  const sessionId = useStore((state) => state.feedbackSessionId);
  const open = useStore((state) => state.feedbackOpen);
  const [ratings, setRatings] = useState<Ratings>(emptyRatings);
  const [comment, setComment] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const sendingRef = useRef(false);

  if (!open || !sessionId) return null;
  const close = () => {
    useStore.getState().closeSessionFeedback();
    // Answers are kept for a moment so the closing dialog does not flash empty.
    setTimeout(() => {
      if (sendingRef.current) return;
      setRatings(emptyRatings());
      setComment("");
      setError(null);
      setDone(false);
    }, 200);
  };
  const send = async () => {
    sendingRef.current = true;
    setSending(true);
    setError(null);
    const result = await sendSessionFeedback(sessionId, ratings, comment);
    sendingRef.current = false;
    setSending(false);
    if (result.ok) setDone(true);
    else setError(result.error);
  };

  return (
    <Dialog
      label="How was your session?"
      testId="feedback-dialog"
      className="halcyra-dialog"
      closeOnOutside={false}
      onClose={close}
    >
      {done ? (
        <div data-testid="feedback-thanks">
          <h2>Thanks for sharing</h2>
          <p>Your session review has been sent. Thank you for helping us improve.</p>
          <div className="actions">
            <button type="button" onClick={close}>
              Done
            </button>
          </div>
        </div>
      ) : (
        <>
          <h2>How was your session?</h2>
          <p className="note">Your feedback is linked to this session and helps us improve.</p>
          {feedbackQuestions.map((question, index) => (
            <div key={question.key} className="feedback-scale" role="group" aria-label={question.text}>
              <div>{question.text}</div>
              <span className="note">Low</span>
              {[1, 2, 3, 4, 5].map((value) => (
                <button
                  type="button"
                  key={value}
                  aria-pressed={ratings[index] === value}
                  onClick={() => setRatings(ratings.map((old, at) => (at === index ? value : old)))}
                >
                  {value}
                </button>
              ))}
              <span className="note">Great</span>
            </div>
          ))}
          <label>
            Anything else you’d like us to know? (optional)
            <textarea
              rows={3}
              maxLength={maxCommentLength}
              placeholder="Tell us what worked or what felt frustrating…"
              value={comment}
              onChange={(event) => setComment(event.target.value.slice(0, maxCommentLength))}
            />
          </label>
          <div className="note">
            {comment.length}/1500 · Your review is linked to your account and session, visible to our team.
          </div>
          {error && (
            <p className="error" role="alert">
              {error}
            </p>
          )}
          <div className="actions">
            <button type="button" disabled={sending} onClick={close}>
              Skip
            </button>
            <button type="button" disabled={sending} onClick={() => void send()}>
              Send feedback
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}
