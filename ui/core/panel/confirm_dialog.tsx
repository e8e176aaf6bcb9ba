// The save-before-continuing dialog for a workspace action.
import { useStore } from "../store";
import { confirmationView } from "../session/confirmation";
import { useSessionController } from "../session/controller_context";
import { cueInFlight } from "../store/cue_slice";
import { Dialog } from "../widgets/dialog";

export function ConfirmDialog() {
  const pendingAction = useStore((state) => state.pendingAction);
  const saveFailed = useStore((state) => state.saveFailed);
  const discardConfirm = useStore((state) => state.discardConfirm);
  const ending = useStore((state) => state.ending);
  const { cancelConfirmation, confirmPending, pressDiscard } = useSessionController();
  const processing = useStore(cueInFlight);
  if (!pendingAction) return null;
  const view = confirmationView({ pendingAction, saveFailed, discardConfirm, ending, processing });
  return (
    <Dialog label={view.title} onClose={cancelConfirmation} testId="confirm-dialog">
      <h2>{view.title}</h2>
      <p>{view.description}</p>
      {view.notes.map((note) => (
        <p key={note} className="note">
          {note}
        </p>
      ))}
      <div className="dialog-buttons">
        <button type="button" disabled={view.cancel.disabled} onClick={cancelConfirmation}>
          {view.cancel.label}
        </button>
        {view.discard ? (
          <button type="button" className="danger" disabled={view.discard.disabled} onClick={pressDiscard}>
            {view.discard.label}
          </button>
        ) : null}
        <button
          type="button"
          className="primary"
          disabled={view.primary.disabled}
          onClick={() => void confirmPending(false)}
        >
          {view.primary.label}
        </button>
      </div>
    </Dialog>
  );
}
