import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const ui_dir = fileURLToPath(new URL(".", import.meta.url));

// The page lives in assets/ so the bundle's index.html lands at the top of dist/client,
// where the shell serves it as halcyra://app/.
export default defineConfig({
  root: `${ui_dir}assets`,
  envDir: ui_dir,
  base: "/",
  plugins: [react()],
  server: { fs: { allow: [ui_dir] } },
  build: {
    // Tests build bundles with their own settings elsewhere, never over the shipped one.
    outDir: process.env.HALCYRA_UI_OUT_DIR || `${ui_dir}../dist/client`,
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
});
