// The texts the stand-in "recognises": each utterance a connection sends is
// answered with the next one, starting again from the first when all are used.
import { readFileSync } from "node:fs";

export const DEFAULT_SCRIPT = [
  "Tell me about yourself.",
  "Walk me through your last project.",
  "What is sharding and why would you use it?",
  "How do you handle a disagreement with a teammate?",
  "Where do you see yourself in five years?",
];

export class ScriptError extends Error {}

export function parseScript(text: string, source: string): string[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new ScriptError(`${source} is not valid JSON: ${(error as Error).message}`);
  }
  if (!Array.isArray(value) || value.length === 0 || !value.every((item) => typeof item === "string" && item.trim() !== "")) {
    throw new ScriptError(`${source} must be a JSON list of one or more non-empty texts`);
  }
  return value.map((item: string) => item.trim());
}

export function loadScript(path: string | undefined): string[] {
  if (path === undefined || path === "") return DEFAULT_SCRIPT;
  let text: string;
  try {
    text = readFileSync(path, "utf8");
  } catch (error) {
    throw new ScriptError(`cannot read the speech script ${path}: ${(error as Error).message}`);
  }
  return parseScript(text, path);
}
