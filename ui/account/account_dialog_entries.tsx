// Buttons that open the account, support, mode, tool and context dialogs and export the live
// transcript, until the settings menu offers these entries itself.
import { useStore } from "../core/store";
import { openContextPicker } from "../cue/documents/context_picker";
import { openAccountDialog } from "./account_dialog";
import { exportLiveTranscript } from "./export/transcript_export";
import "./account_dialog.css";

export function AccountDialogEntries() {
  const unread = useStore((state) => state.unreadSupportCount);
  const hasTurns = useStore((state) => state.turns.length > 0);
  const store = useStore.getState;
  return (
    <nav className="account-toolbar" aria-label="Account and cue tools">
      <button type="button" onClick={openAccountDialog}>
        Account
      </button>
      <button type="button" onClick={() => store().setSupportTicketsOpen(true)}>
        Support & Helpdesk Tickets
        {unread > 0 && (
          <span className="badge" data-testid="support-unread-badge">
            {unread}
          </span>
        )}
      </button>
      <button type="button" onClick={() => store().setModeOpen(true)}>
        Modes
      </button>
      <button type="button" onClick={() => store().setToolsOpen(true)}>
        Tools
      </button>
      <button type="button" onClick={openContextPicker}>
        Attach context
      </button>
      {hasTurns && (
        <button type="button" onClick={() => void exportLiveTranscript()}>
          Export transcript PDF
        </button>
      )}
    </nav>
  );
}
