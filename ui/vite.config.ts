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
    outDir: `${ui_dir}../dist/client`,
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
});
