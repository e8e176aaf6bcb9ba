// A code block of a cue: language, Copy, line numbers and highlighted code.
import { memo, useEffect, useState } from "react";
import { reportEvent } from "../../core/telemetry";
import { highlightCode } from "../display/highlight";
import { copyText } from "./copy_text";

export const CodeBlockView = memo(function CodeBlockView({
  language,
  code,
}: {
  language: string;
  code: string;
}) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1400);
    return () => clearTimeout(timer);
  }, [copied]);
  const lines = code.endsWith("\n") ? code.slice(0, -1).split("\n") : code.split("\n");
  return (
    <div className="cue-code" data-testid="cue-code">
      <div className="cue-code-head">
        <span className="cue-code-lang">{language}</span>
        <button
          type="button"
          onClick={async () => {
            if (!(await copyText(code))) return;
            setCopied(true);
            reportEvent({
              eventType: "cue_copied",
              metadata: { label: "Code", language, length: code.length },
            });
          }}
        >
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
      <div className="cue-code-body">
        <pre className="cue-code-gutter" aria-hidden="true">
          {lines.map((_, index) => String(index + 1).padStart(2, "0")).join("\n")}
        </pre>
        {/* highlightCode escapes everything it does not wrap in its own spans. */}
        <pre className="cue-code-text" dangerouslySetInnerHTML={{ __html: highlightCode(code, language) }} />
      </div>
    </div>
  );
});
