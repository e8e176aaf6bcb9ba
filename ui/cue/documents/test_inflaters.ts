// The real inflaters, loaded eagerly for tests of the stream fallback.
import { inflateSync, unzlibSync } from "fflate";
import type { Inflaters } from "./pdf_stream_fallback";

export const fflateInflaters: Inflaters = { unzlib: unzlibSync, inflate: inflateSync };
