// "doc.quantize": condenses a document's text for use as interview context.
// The hosted backend asks a language model; the stand-in condenses
// deterministically and locally: whitespace runs collapsed, blank, repeated
// and symbol-only lines dropped, and the result cut at a line end to the
// length the client attaches (12,000 characters).
import type { ActionTable } from "./action_table.ts";
import { ActionFailure } from "./envelope.ts";

export const CONDENSED_MAX_CHARS = 12_000;

export function condense(text: string): string {
  const seen = new Set<string>();
  const lines: string[] = [];
  for (const raw of text.replace(/\r\n?/g, "\n").split("\n")) {
    const line = raw.replace(/[\t \u00a0]+/g, " ").trim();
    if (!/[\p{L}\p{N}]/u.test(line)) continue;
    const key = line.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    lines.push(line);
  }
  let condensed = "";
  for (const line of lines) {
    const next = condensed === "" ? line : `${condensed}\n${line}`;
    if (next.length > CONDENSED_MAX_CHARS) {
      if (condensed === "") condensed = line.slice(0, CONDENSED_MAX_CHARS);
      break;
    }
    condensed = next;
  }
  return condensed;
}

export const DOCUMENT_ACTIONS: ActionTable = {
  "doc.quantize": {
    signed_in: true,
    run({ body }) {
      if (typeof body.text !== "string" || body.text.trim() === "") {
        throw new ActionFailure(400, "missing_text", "The document has no text to condense.");
      }
      const name = typeof body.name === "string" && body.name.trim() !== "" ? body.name.trim() : "Resume";
      return { condensed: condense(body.text), name, method: "local" };
    },
  },
};
