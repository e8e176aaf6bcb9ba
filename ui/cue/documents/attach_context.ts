// Attaching one document as the session's context: its text travels with the next cues.
import { useStore } from "../../core/store";
import { extractDocumentText, type DocumentFile } from "./extract_document";
import type { ProgressHandler } from "./pdf_extractor";

export const contextLimit = 12_000;
export const contextAccept = ".txt,.md,.json,.py,.ts,.tsx,.js,.sql,.csv,.pdf,.doc,.docx";

export async function attachContextFile(file: DocumentFile, onProgress?: ProgressHandler): Promise<boolean> {
  const store = useStore.getState();
  try {
    const text = await extractDocumentText(file, { onProgress });
    store.setContext(file.name, text.slice(0, contextLimit));
    store.setStatus("ready", `${file.name} attached`);
    return true;
  } catch (error) {
    console.warn("[documents] attaching context failed:", error);
    store.setStatus("error", `Could not read ${file.name}`);
    return false;
  }
}
