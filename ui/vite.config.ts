import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const uiDir = fileURLToPath(new URL(".", import.meta.url));

// The page lives in assets/ so the bundle's index.html lands at the top of dist/client,
// where the shell serves it as halcyra://app/.
export default defineConfig({
  root: `${uiDir}assets`,
  envDir: uiDir,
  base: "/",
  plugins: [react()],
  // The entry lives in core/, beside assets/: the page names it /core/app/main.tsx.
  resolve: { alias: [{ find: /^\/core\//, replacement: `${uiDir}core/` }] },
  server: { fs: { allow: [uiDir] } },
  build: {
    // Tests build bundles with their own settings elsewhere, never over the shipped one.
    outDir: process.env.HALCYRA_UI_OUT_DIR || `${uiDir}../dist/client`,
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
});
