// The session's turns as plain question and answer. The cue view replaces this with its own
// rendering of answers (blocks, regenerate, expand).
import { useStore } from "../store";
import { answerOf, interviewerTextOf, candidateTextOf } from "../turns/turn";

export function TurnList() {
  const turns = useStore((state) => state.turns);
  return (
    <ol className="turn-list" data-testid="turn-list">
      {turns.map((turn) => {
        const question = interviewerTextOf(turn) || candidateTextOf(turn) || turn.transcript;
        const answer = answerOf(turn);
        return (
          <li key={turn.id} className="turn" data-turn-id={turn.id}>
            <p className="turn-question">
              <span className="turn-time">{turn.timestamp}</span> {question}
            </p>
            {answer !== "" ? <p className="turn-answer">{answer}</p> : <p className="muted">No Cue yet</p>}
          </li>
        );
      })}
    </ol>
  );
}
