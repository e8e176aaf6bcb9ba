// DOCX text: the body, headers and footers, one paragraph per w:p with its breaks and tabs.
// The archive is read as a stream with the inflated size capped; an archive cut short or
// damaged, or one that inflates past the cap, is unreadable rather than empty.
import { Unzip, UnzipInflate, type UnzipFile } from "fflate";
import { feedInSlices, InflateBudget } from "./capped_inflate";
import { documentXmlParagraphs, isTextEntry } from "./docx_text";
import { UnreadableDocumentError } from "./unreadable_document";

export { documentXmlParagraphs, isTextEntry } from "./docx_text";

interface Entry {
  name: string;
  chunks: Uint8Array[];
  ended: boolean;
}

// The text entries in archive order, inflated within the budget.
export function textEntries(bytes: Uint8Array, budget: InflateBudget): Entry[] {
  const entries: Entry[] = [];
  let failure: unknown = null;
  const unzip = new Unzip((file: UnzipFile) => {
    if (!isTextEntry(file.name)) return;
    const entry: Entry = { name: file.name, chunks: [], ended: false };
    entries.push(entry);
    file.ondata = (error, chunk, final) => {
      if (failure) return;
      if (error) {
        failure = error;
        return;
      }
      try {
        budget.take(chunk.length);
      } catch (tooLarge) {
        failure = tooLarge;
        file.terminate();
        return;
      }
      entry.chunks.push(chunk);
      if (final) entry.ended = true;
    };
    file.start();
  });
  unzip.register(UnzipInflate);
  try {
    feedInSlices(bytes, (slice, final) => {
      if (!failure) unzip.push(slice, final);
    });
  } catch (error) {
    failure = error;
  }
  if (failure instanceof UnreadableDocumentError) throw failure;
  if (failure) throw new UnreadableDocumentError(`a damaged archive: ${String(failure)}`);
  const unfinished = entries.find((entry) => !entry.ended);
  if (unfinished) throw new UnreadableDocumentError(`${unfinished.name} is cut short`);
  return entries;
}

function decoded(entry: Entry): string {
  const decoder = new TextDecoder("utf-8");
  return entry.chunks.map((chunk) => decoder.decode(chunk, { stream: true })).join("") + decoder.decode();
}

export function extractTextFromDocx(bytes: Uint8Array, budget = new InflateBudget()): string {
  const paragraphs: string[] = [];
  for (const entry of textEntries(bytes, budget)) paragraphs.push(...documentXmlParagraphs(decoded(entry)));
  return paragraphs.join("\n\n");
}
