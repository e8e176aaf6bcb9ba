#!/usr/bin/env node
// Counts imports between the UI's folders that run back up the layers: the app (root and
// composition) over the live session's features, over the cue engine's and the account's
// features, over the services (store, platform, backend client, audio service, transcription),
// over pure modules. An import from a lower layer into a higher one is counted and listed.
//   node scripts/layer_imports.mjs [--list]
import fs from "node:fs";
import path from "node:path";

const ui = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const areas = ["core", "cue", "account"];

// First match wins; paths are relative to ui/ without the extension.
const layers = [
  [4, /^core\/app\//],
  [4, /^core\/(main|root_view|main_overlay_view|reveal_overlay)$/],
  [3, /^core\/(session|panel|settings|onboarding|overlay)\//],
  [0, /^cue\/(memory|display|errors)\//],
  [0, /^core\/(store_types|languages|turns\/turn)$/],
  [0, /^cue\/request\/(question_splitter|web_search|prompt_text|context_tools)$/],
  [1, /^account\/backend\//],
  [2, /^(cue|account)\//],
  [1, /^core\//],
];

function layerOf(file) {
  for (const [rank, pattern] of layers) if (pattern.test(file)) return rank;
  return null;
}

function sources(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory())
      return entry.name === "node_modules" || entry.name === "testing" ? [] : sources(full);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

const found = [];
for (const area of areas) {
  for (const file of sources(path.join(ui, area))) {
    const from = path.relative(ui, file).replace(/\.tsx?$/, "");
    const text = fs.readFileSync(file, "utf8");
    for (const match of text.matchAll(
      /(?:import|export)[^"']*?from\s+["'](\.[^"']+)["']|import\(\s*["'](\.[^"']+)["']\s*\)/g,
    )) {
      const target = path.relative(ui, path.resolve(path.dirname(file), match[1] ?? match[2]));
      const to = target.replace(/\.(tsx?|css)$/, "");
      if (target.endsWith(".css")) continue;
      const rankFrom = layerOf(from);
      const rankTo = layerOf(to);
      if (rankFrom === null || rankTo === null) continue;
      if (rankTo > rankFrom) found.push(`${from} (${rankFrom}) -> ${to} (${rankTo})`);
    }
  }
}
if (process.argv.includes("--list")) for (const line of found) console.log(line);
console.log(`imports running back up the layers: ${found.length}`);
