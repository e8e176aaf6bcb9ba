import { describe, expect, it } from "vitest";
import { RedeliveryFilter } from "./redelivery_filter";

describe("RedeliveryFilter", () => {
  it.each([
    // incoming text, what passes, within the window after "What is sharding?"
    ["what is sharding", ""],
    ["is sharding", ""],
    ["What is sharding and why", "and why"],
    // Only whole words count: these are new speech, not the question again.
    ["sharing", "sharing"],
    ["What is shardings", "What is shardings"],
    ["a", "a"],
  ])("%j → %j", (incoming, passed) => {
    const filter = new RedeliveryFilter();
    filter.arm("What is sharding?", 3000, 1000);
    expect(filter.apply(incoming, 2000)).toBe(passed);
  });

  it("lets everything through once the window has passed", () => {
    const filter = new RedeliveryFilter();
    filter.arm("What is sharding?", 3000, 1000);
    expect(filter.apply("what is sharding", 4000)).toBe("what is sharding");
  });
});
