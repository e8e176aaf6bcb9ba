// The error panel: catalogue code, message, fix, copy diagnostics and contact support.
import { useEffect, useState } from "react";
import { useStore } from "../../core/store";
import { findRow, rowForCode } from "../errors/catalogue";
import { diagnosticsText, messageShown, supportDraft } from "../errors/diagnostics";
import { copyText } from "./copy_text";

function platform(): string {
  return typeof navigator === "undefined" ? "" : navigator.platform;
}

export function ErrorPanel() {
  const lastError = useStore((state) => state.lastError);
  const meta = useStore((state) => state.lastErrorMeta);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1800);
    return () => clearTimeout(timer);
  }, [copied]);
  if (!lastError) return null;
  const row = rowForCode(meta?.code) ?? findRow(lastError, meta?.serverCode);
  const shown = messageShown(lastError);
  const diagnostics = () => diagnosticsText(row.code, meta?.requestId, platform());
  return (
    <div className="cue-error" role="alert" data-testid="error-panel">
      <div className="cue-error-line">
        <span className="cue-error-code" data-testid="error-code">
          {row.code}
        </span>
        <span className="cue-error-message" data-testid="error-message">
          {shown}
        </span>
        <button type="button" onClick={() => useStore.getState().showError(null)}>
          Dismiss
        </button>
      </div>
      <p className="cue-error-fix">{row.fix}</p>
      <div className="cue-error-actions">
        <button
          type="button"
          onClick={async () => {
            if (await copyText(diagnostics())) setCopied(true);
          }}
        >
          {copied ? "Copied" : "Copy diagnostics"}
        </button>
        <button
          type="button"
          onClick={() => {
            const state = useStore.getState();
            const draft = supportDraft(row, diagnostics(), shown, meta?.serverCode, {
              status: state.status,
              statusText: state.statusText,
              sttStatus: state.sttStatus,
              sttError: state.sttError,
              invisible: state.invisible,
              language: state.language,
              compact: state.compact,
            });
            state.showError(null);
            state.openSupportDraft(draft);
          }}
        >
          Contact support
        </button>
      </div>
    </div>
  );
}
