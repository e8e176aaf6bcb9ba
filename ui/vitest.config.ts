import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    include: ["core/**/*.test.{ts,tsx}", "account/**/*.test.{ts,tsx}", "cue/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    restoreMocks: true,
    unstubGlobals: true,
    // A guard against hangs, not a speed limit: the first render of a file imports most of
    // the bundle, which takes seconds on a loaded two-core machine.
    testTimeout: 20_000,
  },
});
