// A user's file as plain text, by its kind; résumé-like text is condensed unless asked not to.
import { condense } from "./condense";
import { extractTextFromPdf, type ProgressHandler } from "./pdf_extractor";
import { deadlineFrom, extractInWorker } from "./worker_extraction";

export const extractionLimit = 30_000;

export interface ExtractOptions {
  skipCondensing?: boolean;
  onProgress?: ProgressHandler;
}

export interface DocumentFile {
  name: string;
  arrayBuffer: () => Promise<ArrayBuffer>;
}

export function extractionFailedText(name: string): string {
  return `Could not extract text from ${name}. Please ensure the file is valid.`;
}

const resumeWords = /experience|skills|education|projects/i;

export function looksLikeResume(name: string, text: string): boolean {
  const lower = name.toLowerCase();
  return lower.includes("resume") || lower.includes("cv") || resumeWords.test(text.slice(0, 500));
}

// Documents are read off the page's thread within one time budget; a file too large or damaged
// to read raises UnreadableDocumentError, whose message the attachment shows.
async function rawText(file: DocumentFile, onProgress?: ProgressHandler): Promise<string> {
  const deadline = deadlineFrom();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const name = file.name.toLowerCase();
  if (name.endsWith(".pdf")) return extractTextFromPdf(bytes, onProgress, deadline);
  if (name.endsWith(".docx")) return extractInWorker("docx", bytes, deadline, onProgress);
  if (name.endsWith(".doc")) return extractInWorker("doc", bytes, deadline, onProgress);
  return new TextDecoder("utf-8").decode(bytes);
}

export async function extractDocumentText(file: DocumentFile, options: ExtractOptions = {}): Promise<string> {
  const text = (await rawText(file, options.onProgress)).trim();
  if (text === "") throw new Error(extractionFailedText(file.name));
  if (!options.skipCondensing && looksLikeResume(file.name, text)) {
    const condensed = await condense(text, file.name);
    if (condensed !== "" && !condensed.startsWith("ERROR:")) return condensed;
  }
  return text.slice(0, extractionLimit);
}
