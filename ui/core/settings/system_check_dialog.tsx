// "Is this laptop ready?": the system check, grouped, with a fix and an action per problem.
import { tolerantCall } from "../platform/bridge";
import { useStore } from "../store";
import { Dialog } from "../widgets/dialog";
import { checkSummary, type Check, type CheckAction, type CheckGroup } from "./system_check";
import { useSystemChecks, type ActionProblem } from "./use_system_checks";

const groupTitles: Record<CheckGroup, string> = { audio: "Audio", invisibility: "Invisibility", app: "App" };
const statusIcons: Record<Check["status"], string> = { ok: "✓", warn: "!", error: "✕", info: "i" };

export function CheckList({
  checks,
  groups,
  onAction,
  problem,
}: {
  checks: Check[];
  groups: CheckGroup[];
  onAction: (action: CheckAction, checkId: string) => void;
  problem: ActionProblem | null;
}) {
  return (
    <div className="check-list">
      {groups.map((group) => {
        const inGroup = checks.filter((check) => check.group === group);
        if (inGroup.length === 0) return null;
        return (
          <section key={group} className="check-group" aria-label={groupTitles[group]}>
            <h3>{groupTitles[group]}</h3>
            {inGroup.map((check) => (
              <div
                key={check.id}
                className={`check check-${check.status}`}
                data-check-id={check.id}
                data-status={check.status}
              >
                <span className="check-icon" aria-label={check.status}>
                  {statusIcons[check.status]}
                </span>
                <div className="check-body">
                  <strong>{check.title}</strong>
                  <p>{check.detail}</p>
                  {check.fix && check.status !== "ok" ? (
                    <p className="check-fix">{`Fix: ${check.fix}`}</p>
                  ) : null}
                  {check.action ? (
                    <button type="button" onClick={() => onAction(check.action as CheckAction, check.id)}>
                      {check.action.label}
                    </button>
                  ) : null}
                  {problem?.checkId === check.id ? (
                    <p role="alert" className="check-problem">
                      {problem.text}
                    </p>
                  ) : null}
                </div>
              </div>
            ))}
          </section>
        );
      })}
    </div>
  );
}

export function SystemCheckPanel({ groups }: { groups: CheckGroup[] }) {
  const { checks, runAction, problem } = useSystemChecks();
  if (!checks) return <p className="muted">Checking…</p>;
  return (
    <CheckList
      checks={checks}
      groups={groups}
      onAction={(action, id) => void runAction(action, id)}
      problem={problem}
    />
  );
}

export function SystemCheckDialog() {
  const setOpen = useStore((s) => s.setDiagnosticsOpen);
  const { checks, busy, recompute, runAction, problem } = useSystemChecks();
  return (
    <Dialog label="Is this laptop ready?" onClose={() => setOpen(false)} className="system-check">
      <p className="kicker">Self-check</p>
      <h2>Is this laptop ready?</h2>
      <div className="check-summary">
        <span data-testid="check-summary">{checks ? checkSummary(checks) : "Checking…"}</span>
        <button type="button" className={busy ? "spinning" : undefined} onClick={() => void recompute()}>
          Re-check
        </button>
      </div>
      {checks ? (
        <CheckList
          checks={checks}
          groups={["audio", "invisibility", "app"]}
          onAction={(action, id) => void runAction(action, id)}
          problem={problem}
        />
      ) : null}
      <footer className="dialog-footer">
        <button type="button" onClick={() => void tolerantCall("open_log_folder")}>
          Open log folder
        </button>
        <button type="button" className="primary" onClick={() => setOpen(false)}>
          Done
        </button>
      </footer>
    </Dialog>
  );
}
