// The zip reader and inflaters, loaded the first time a document needs them.
import { lazyModule } from "../../core/lazy_module";
import type { Inflaters } from "./pdf_stream_fallback";

export const loadZipLibrary = lazyModule(() => import("fflate"));

export async function loadInflaters(): Promise<Inflaters> {
  const fflate = await loadZipLibrary();
  return {
    unzlib: (data) => fflate.unzlibSync(data),
    inflate: (data) => fflate.inflateSync(data),
  };
}
