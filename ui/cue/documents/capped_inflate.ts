// Inflating with a cap on the output: the compressed data is fed in small slices, so no single
// step can expand past a few megabytes before the running total is checked (a 300 KB archive
// can hold 300 MB).
import { Inflate, Unzlib } from "fflate";
import { inflatedSizeCap, UnreadableDocumentError } from "./unreadable_document";

// Deflate expands at most about 1,032 times: 4 KiB in gives at most about 4 MiB out.
export const sliceBytes = 4096;

// The output allowance one document shares across all of its entries or streams.
export class InflateBudget {
  private used = 0;
  constructor(readonly cap = inflatedSizeCap) {}
  take(bytes: number): void {
    this.used += bytes;
    if (this.used > this.cap) throw new UnreadableDocumentError(`inflates past ${this.cap} bytes`);
  }
}

export function feedInSlices(data: Uint8Array, push: (slice: Uint8Array, final: boolean) => void): void {
  if (data.length === 0) push(data, true);
  for (let offset = 0; offset < data.length; offset += sliceBytes) {
    const end = Math.min(offset + sliceBytes, data.length);
    push(data.subarray(offset, end), end === data.length);
  }
}

function joined(chunks: Uint8Array[], length: number): Uint8Array {
  const out = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

function inflateWith(
  make: (ondata: (chunk: Uint8Array, final: boolean) => void) => Inflate | Unzlib,
  data: Uint8Array,
  budget: InflateBudget,
): Uint8Array {
  const chunks: Uint8Array[] = [];
  let length = 0;
  let ended = false;
  const stream = make((chunk, final) => {
    budget.take(chunk.length);
    chunks.push(chunk);
    length += chunk.length;
    if (final) ended = true;
  });
  feedInSlices(data, (slice, final) => stream.push(slice, final));
  if (!ended) throw new Error("the compressed data ends early");
  return joined(chunks, length);
}

export function cappedUnzlib(data: Uint8Array, budget: InflateBudget): Uint8Array {
  return inflateWith((ondata) => new Unzlib(ondata), data, budget);
}

export function cappedInflate(data: Uint8Array, budget: InflateBudget): Uint8Array {
  return inflateWith((ondata) => new Inflate(ondata), data, budget);
}
