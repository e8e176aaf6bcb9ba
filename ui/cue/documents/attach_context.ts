// Attaching one document as the session's context: its text travels with the next cues.
import { useStore } from "../../core/store";
import { extractDocumentText, type DocumentFile } from "./extract_document";
import type { ProgressHandler } from "./pdf_extractor";

export const contextLimit = 12_000;
export const contextAccept = ".txt,.md,.json,.py,.ts,.tsx,.js,.sql,.csv,.pdf,.doc,.docx";

export type AttachOutcome = { ok: true } | { ok: false; message: string };

// The failure's message is shown on the attachment; the status line says which file failed.
export async function attachContextFile(
  file: DocumentFile,
  onProgress?: ProgressHandler,
): Promise<AttachOutcome> {
  const store = useStore.getState();
  try {
    const text = await extractDocumentText(file, { onProgress });
    store.setContext(file.name, text.slice(0, contextLimit));
    store.setStatus("ready", `${file.name} attached`);
    return { ok: true };
  } catch (error) {
    console.warn("[documents] attaching context failed:", error);
    store.setStatus("error", `Could not read ${file.name}`);
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  }
}
