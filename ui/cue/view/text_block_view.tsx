// A paragraph group of a cue: one row per line, bullets, bold and inline code.
import { memo, type ReactNode } from "react";

function inline(line: string): ReactNode[] {
  const parts: ReactNode[] = [];
  const pattern = /\*\*([^*]+)\*\*|`([^`]+)`/g;
  let last = 0;
  for (const match of line.matchAll(pattern)) {
    if (match.index > last) parts.push(line.slice(last, match.index));
    parts.push(
      match[1] !== undefined ? (
        <strong key={match.index}>{match[1]}</strong>
      ) : (
        <code key={match.index}>{match[2]}</code>
      ),
    );
    last = match.index + match[0].length;
  }
  if (last < line.length) parts.push(line.slice(last));
  return parts;
}

export const TextBlockView = memo(function TextBlockView({ text, caret }: { text: string; caret: boolean }) {
  const lines = text.split("\n");
  return (
    <div className="cue-text">
      {lines.map((line, index) => {
        const trimmed = line.trim();
        const bullet = /^(?:•|[-*] )\s*/.exec(trimmed);
        const isLast = index === lines.length - 1;
        return (
          <div key={index} className={bullet ? "cue-line cue-bullet" : "cue-line"}>
            {bullet ? <span className="cue-bullet-mark">•</span> : null}
            {inline(bullet ? trimmed.slice(bullet[0].length) : line)}
            {caret && isLast ? <span className="cue-caret" aria-hidden="true" /> : null}
          </div>
        );
      })}
    </div>
  );
});
