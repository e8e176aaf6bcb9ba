// "Session History": the account's saved sessions (or, signed out, the local copy), with every
// turn's text, copying the id, the PDF export and deletion.
import { useCallback, useEffect, useState } from "react";
import { exportSessionTranscript } from "../../account/export/transcript_export";
import { getAccessToken, storedUserId } from "../../account/backend/token_store";
import { useStore } from "../store";
import {
  cueCountText,
  localEntryId,
  speechTimeText,
  titleOf,
  turnLines,
  usageText,
  whenText,
} from "./history_entries";
import { readLocalCopy, removeLocalCopy } from "./local_copy";
import { deleteSession, listSessions, type SavedSession } from "./sessions_rest";
import { useSettingsView } from "../settings/use_settings_view";
import { Dialog } from "../widgets/dialog";

type Loaded = { state: "loading" } | { state: "failed" } | { state: "ready"; sessions: SavedSession[] };

async function loadEntries(): Promise<SavedSession[]> {
  const uid = storedUserId();
  const token = getAccessToken();
  if (uid && token) return listSessions(uid, token);
  const turns = readLocalCopy(uid);
  return turns.length > 0 ? [{ id: localEntryId, title: "Current / Recent Session", turns }] : [];
}

function SessionEntry({ session, onDeleted }: { session: SavedSession; onDeleted: () => void }) {
  const [open, setOpen] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const speech = speechTimeText(session.audio_seconds);
  const remove = async () => {
    setProblem(null);
    if (session.id === localEntryId) {
      removeLocalCopy(storedUserId());
      onDeleted();
      return;
    }
    const uid = storedUserId();
    const token = getAccessToken();
    if (!uid || !token) {
      setProblem("Please sign in again before deleting this session.");
      return;
    }
    try {
      await deleteSession(session.id, uid, token);
      onDeleted();
    } catch (error) {
      console.warn("[history] delete failed", error);
      setProblem("Session could not be deleted. Please try again.");
    }
  };
  return (
    <li className="history-entry" data-session-id={session.id}>
      <button type="button" className="history-title" aria-expanded={open} onClick={() => setOpen(!open)}>
        {titleOf(session)}
      </button>
      <p className="muted">ID: {session.id}</p>
      <p>
        {cueCountText(session.turns.length)} · {usageText(session)}
        {speech ? ` · ${speech}` : ""}
      </p>
      <p className="muted">{whenText(session)}</p>
      <div className="history-actions">
        <button
          type="button"
          onClick={() => void navigator.clipboard?.writeText(session.id).catch(() => undefined)}
        >
          Copy ID
        </button>
        <button type="button" onClick={() => void exportSessionTranscript(session)}>
          Export
        </button>
        <button
          type="button"
          className="danger"
          aria-label={`Delete ${session.id}`}
          onClick={() => void remove()}
        >
          Delete
        </button>
      </div>
      {problem ? (
        <p role="alert" className="error">
          {problem}
        </p>
      ) : null}
      {open ? (
        <ol className="history-turns">
          {session.turns.map((turn) => {
            const lines = turnLines(turn);
            return (
              <li key={turn.id}>
                <p className="label">
                  1. Interviewer Audio / Question <span className="muted">{lines.time}</span>
                </p>
                <p>{lines.question}</p>
                {lines.candidate ? (
                  <>
                    <p className="label">2. Candidate Spoken Speech (You)</p>
                    <p>{lines.candidate}</p>
                  </>
                ) : null}
                {lines.answer ? <p className="turn-answer">{lines.answer}</p> : null}
              </li>
            );
          })}
        </ol>
      ) : null}
    </li>
  );
}

const openHistory = () => useStore.getState().setHistoryOpen(true);

export function HistoryView() {
  const open = useStore((state) => state.historyOpen);
  const setOpen = useStore((state) => state.setHistoryOpen);
  useSettingsView("history", openHistory);
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const load = useCallback(() => {
    loadEntries().then(
      (sessions) => setLoaded({ state: "ready", sessions }),
      (error: unknown) => {
        console.warn("[history] list failed", error);
        setLoaded({ state: "failed" });
      },
    );
  }, []);
  useEffect(() => {
    if (open) load();
  }, [open, load]);
  const close = () => {
    setOpen(false);
    setLoaded({ state: "loading" });
  };
  if (!open) return null;
  return (
    <Dialog label="Session History" className="history-view" closeOnOutside={false} onClose={close}>
      <h2>Session History</h2>
      <p className="muted">Past interview sessions and saved transcriptions</p>
      {loaded.state === "loading" ? <p role="status">Loading your past sessions...</p> : null}
      {loaded.state === "failed" ? <p role="alert">History could not be loaded. Please try again.</p> : null}
      {loaded.state === "ready" && loaded.sessions.length === 0 ? (
        <div className="empty-state">
          <h3>No saved sessions yet</h3>
          <p>Completed interview sessions will automatically be saved to your account.</p>
        </div>
      ) : null}
      {loaded.state === "ready" && loaded.sessions.length > 0 ? (
        <ul className="history-list">
          {loaded.sessions.map((session) => (
            <SessionEntry key={session.id} session={session} onDeleted={load} />
          ))}
        </ul>
      ) : null}
      <button type="button" onClick={close}>
        Close
      </button>
    </Dialog>
  );
}
