// Condensing long résumé-like text through the backend ("doc.quantize"), with local fallbacks
// so a document is never lost when the backend cannot help.
import { callAppAction } from "../../account/backend/app_action";
import { asRecord } from "../../account/backend/answer_body";

export const condenseMinimum = 1000;
export const serverFallbackLength = 12_000;
export const localFallbackLength = 15_000;

export async function quantizeDocumentServer(text: string, name: string): Promise<string> {
  try {
    const answer = asRecord(await callAppAction("doc.quantize", { text, name }));
    const condensed = answer?.condensed;
    if (typeof condensed === "string" && condensed.trim() !== "") return condensed.trim();
  } catch (error) {
    console.warn("quantizeDocumentServer failed, returning text fallback:", error);
  }
  return text.slice(0, serverFallbackLength);
}

function usable(text: string): boolean {
  return text !== "" && !text.startsWith("ERROR:") && !/corrupted binary/i.test(text);
}

function localCondense(text: string): string {
  return text
    .replace(/\r\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .slice(0, localFallbackLength);
}

export async function condense(text: string, name = "Resume"): Promise<string> {
  const trimmed = text.trim();
  if (trimmed === "" || trimmed.length < condenseMinimum) return trimmed;
  try {
    const result = await quantizeDocumentServer(trimmed, name);
    if (usable(result)) return result;
  } catch (error) {
    console.warn("LLM quantization failed, falling back to original content:", error);
  }
  return localCondense(trimmed);
}
