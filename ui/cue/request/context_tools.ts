// Which tools a mode allows, and the context tool list that travels as `context_tools`.
import type { CustomTool, Mode } from "../../core/store_types";

export interface ModeSource {
  name?: string;
  filename?: string;
  description?: string;
  use_when?: string;
  content?: string;
  text?: string;
  kind?: string;
}

export interface ToolSelection {
  webSearchAllowed: boolean;
  resumeAllowed: boolean;
  customTools: CustomTool[];
}

export function toolSelection(
  mode: Pick<Mode, "tool_ids"> | null | undefined,
  tools: CustomTool[],
): ToolSelection {
  const ids = Array.isArray(mode?.tool_ids) ? mode.tool_ids : null;
  if (!ids) return { webSearchAllowed: true, resumeAllowed: true, customTools: tools };
  return {
    webSearchAllowed: ids.includes("tool-web-search"),
    resumeAllowed: ids.includes("tool-resume"),
    customTools: tools.filter((tool) => ids.includes(tool.id)),
  };
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function contextToolList(
  selection: ToolSelection,
  candidateProfile: string,
  contextText: string,
  sources: ModeSource[],
): Record<string, unknown>[] {
  const list: Record<string, unknown>[] = [];
  if (selection.resumeAllowed && candidateProfile === "" && contextText !== "") {
    list.push({
      name: "Candidate_Resume",
      content: contextText,
      description: "Primary candidate resume, background, and experience reference",
      filename: "Candidate_Resume.txt",
      kind: "doc",
    });
  }
  for (const source of sources) {
    const purpose = text(source.use_when) || text(source.description) || "Mode reference document";
    list.push({
      name: text(source.name) || text(source.filename) || "document",
      filename: text(source.filename) || text(source.name) || "document.txt",
      description: purpose,
      situation: purpose,
      use_when: purpose,
      content: text(source.content) || text(source.text),
      kind: text(source.kind) || "doc",
      is_mode_source: true,
      always_active: true,
    });
  }
  for (const tool of selection.customTools) {
    const situation = text(tool.situation);
    list.push({
      name: tool.name,
      filename: text(tool.filename) || `${tool.name}.txt`,
      description: situation || "User custom tool",
      situation,
      use_when: situation,
      content: text(tool.content),
      kind: text(tool.kind) || "doc",
      always_active: false,
    });
  }
  return list;
}
