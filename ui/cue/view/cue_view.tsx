// The conversation in the main overlay: the session's turns, the pending cue and the error
// panel. A Regenerate or Expand shows its answer streaming in the turn's own place while the
// stored turn keeps the old one.
import { useStore } from "../../core/store";
import type { Turn } from "../../core/store_types";
import type { CueRequest } from "../run/cue_request";
import { ErrorPanel } from "./error_panel";
import { TurnView } from "./turn_view";
import "./cue.css";

export function CueView({ onAsk }: { onAsk: (request: CueRequest) => void }) {
  const turns = useStore((state) => state.turns);
  const pendingTurn = useStore((state) => state.pendingTurn);
  const sessionLive = useStore((state) => state.sessionLive);
  const showCandidate = useStore((state) => state.transcribeMic);
  const readOnly = !sessionLive;
  const replacing = pendingTurn !== null && turns.some((turn) => turn.id === pendingTurn.id);
  const again = (trigger: "regenerate" | "expand") => (turn: Turn) => onAsk({ trigger, turn });

  return (
    <section className="cue-view" data-testid="cue-view">
      <ErrorPanel />
      <div className="cue-list">
        {turns.map((turn) =>
          replacing && pendingTurn?.id === turn.id ? (
            <TurnView
              key={turn.id}
              turn={pendingTurn}
              pending
              showCandidate={showCandidate}
              readOnly={readOnly}
            />
          ) : (
            <TurnView
              key={turn.id}
              turn={turn}
              pending={false}
              showCandidate={showCandidate}
              readOnly={readOnly}
              onRegenerate={again("regenerate")}
              onExpand={again("expand")}
            />
          ),
        )}
        {pendingTurn && !replacing ? (
          <TurnView turn={pendingTurn} pending showCandidate={showCandidate} readOnly={readOnly} />
        ) : null}
      </div>
    </section>
  );
}
