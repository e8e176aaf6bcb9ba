// Interview modes and custom tools as records: mapping backend answers, building save bodies.
import { modeAnswerStyleKey, modeToolsKey } from "../../core/store/modes_slice";
import { readJson, readString } from "../../core/platform/storage";
import type { AnswerStyle, CustomTool, Mode } from "../../core/store_types";

export interface ModeSource {
  name: string;
  filename: string;
  description: string;
  use_when?: string;
  kind: string;
  content: string;
  text: string;
}

export type ToolKind = "doc" | "data" | "image" | "audio";

export interface UserTool extends CustomTool {
  kind: ToolKind;
  situation: string;
  content: string;
  filename?: string;
  created_at: string;
}

export const builtInToolIds = { webSearch: "tool-web-search", resume: "tool-resume" } as const;

export const answerStyles: { id: AnswerStyle; label: string; description: string; hint: string }[] = [
  {
    id: "natural",
    label: "Natural",
    description: "Articulate, confident, conversational Cues with technical depth.",
    hint: "Articulate & conversational",
  },
  {
    id: "concise",
    label: "Concise",
    description: "Direct, high-impact Cues leading with the solution and key points.",
    hint: "Direct & concise, key points first",
  },
  {
    id: "structured",
    label: "Structured",
    description: "Organized breakdowns with architecture, implementation, and trade-offs.",
    hint: "Clear points & architecture",
  },
  {
    id: "star",
    label: "STAR story",
    description: "Situation, Task, Action, Result for behavioral & experience questions.",
    hint: "Situation, Task, Action, Result",
  },
];

export const toolKinds: { id: ToolKind; label: string; accept: string }[] = [
  { id: "doc", label: "Document", accept: ".pdf,.docx,.doc,.txt,.md,.rtf" },
  { id: "data", label: "Data / CSV", accept: ".json,.csv,.sql,.txt,.xml" },
  { id: "image", label: "Image / Diagram", accept: ".png,.jpg,.jpeg,.webp,.svg" },
  { id: "audio", label: "Audio Transcript", accept: ".wav,.mp3,.m4a,.webm,.ogg" },
];

const styleIds = new Set<string>(answerStyles.map((style) => style.id));

export function isAnswerStyle(value: unknown): value is AnswerStyle {
  return typeof value === "string" && styleIds.has(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function storedModeStyle(modeId: string): AnswerStyle | null {
  const stored = readString(modeAnswerStyleKey(modeId));
  return isAnswerStyle(stored) ? stored : null;
}

export function storedModeTools(modeId: string): string[] | undefined {
  const stored = readJson(modeToolsKey(modeId));
  return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string") : undefined;
}

export function mapSource(raw: unknown): ModeSource {
  const source = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const name = text(source.name);
  const content = text(source.content) || text(source.text);
  return {
    name,
    filename: text(source.filename) || name,
    description: text(source.description),
    use_when: typeof source.use_when === "string" ? source.use_when : undefined,
    kind: text(source.kind) || "file",
    content,
    text: text(source.text) || content,
  };
}

export function mapMode(raw: unknown): Mode {
  const mode = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const id = text(mode.id) || "default";
  const behaviour = text(mode.behavior_prompt) || text(mode.prompt);
  return {
    id,
    name: text(mode.name),
    prompt: behaviour,
    behavior_prompt: behaviour,
    answer_style: isAnswerStyle(mode.answer_style) ? mode.answer_style : (storedModeStyle(id) ?? "natural"),
    sources: Array.isArray(mode.sources) ? mode.sources.map(mapSource) : [],
    tool_ids: storedModeTools(id),
    is_active: mode.is_active === true,
    created_at: mode.created_at,
    updated_at: mode.updated_at,
  };
}

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isSavedModeId(id: string | undefined): id is string {
  return typeof id === "string" && id !== "default" && !id.startsWith("local-") && uuidPattern.test(id);
}

export function modeSources(mode: Mode): ModeSource[] {
  return Array.isArray(mode.sources) ? (mode.sources as ModeSource[]) : [];
}

export function saveBody(mode: Mode): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (isSavedModeId(mode.id)) body.id = mode.id;
  body.name = text(mode.name).trim();
  body.behavior_prompt = (text(mode.behavior_prompt) || text(mode.prompt)).trim();
  body.answer_style = mode.answer_style ?? storedModeStyle(mode.id) ?? "natural";
  body.sources = modeSources(mode).map((source) => ({
    name: (source.name || source.filename || "file").slice(0, 120),
    filename: (source.filename ?? "").slice(0, 255),
    description: (source.description || "Mode reference").slice(0, 1000),
    kind: source.kind || "file",
    content: source.content || source.text || "",
    ...(source.use_when !== undefined ? { use_when: source.use_when } : {}),
  }));
  body.is_active = mode.is_active === true;
  return body;
}

// A mode without its own tool list has every tool enabled.
export function enabledToolIds(mode: Mode, tools: readonly CustomTool[]): string[] {
  if (Array.isArray(mode.tool_ids)) return mode.tool_ids;
  return [builtInToolIds.webSearch, builtInToolIds.resume, ...tools.map((tool) => tool.id)];
}

export function newDraftMode(tools: readonly CustomTool[], now = Date.now()): Mode {
  const draft: Mode = {
    id: `local-${now}`,
    name: "New Mode",
    prompt: "",
    behavior_prompt: "",
    answer_style: "natural",
    sources: [],
    is_active: false,
  };
  return { ...draft, tool_ids: enabledToolIds(draft, tools) };
}

export function sourceTrigger(fileName: string, resumeLike: boolean): string {
  if (resumeLike) {
    return "When asked about candidate's background, past roles, work experience, projects, tech stack, or achievements";
  }
  const base = fileName.replace(/\.[^.]+$/, "");
  return `When asked about ${base} architecture, requirements, or implementation details`;
}

export function toolNameFromFile(fileName: string): string {
  return fileName
    .replace(/\.[^.]+$/, "")
    .replace(/[_-]/g, " ")
    .trim();
}
