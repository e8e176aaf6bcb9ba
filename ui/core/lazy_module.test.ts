import { describe, expect, it, vi } from "vitest";
import { lazyModule } from "./lazy_module";

describe("lazyModule", () => {
  it("loads once and shares the module between callers", async () => {
    const load = vi.fn(async () => ({ name: "speech" }));
    const get = lazyModule(load);
    const [first, second] = await Promise.all([get(), get()]);
    expect(first).toBe(second);
    await get();
    expect(load).toHaveBeenCalledOnce();
  });

  it("hands a failed load to the caller and tries again next time", async () => {
    const load = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error("chunk missing"))
      .mockResolvedValueOnce("loaded");
    const get = lazyModule(load);
    await expect(get()).rejects.toThrow("chunk missing");
    expect(await get()).toBe("loaded");
  });
});
