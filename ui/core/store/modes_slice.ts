// The interview modes, custom tools and the attached context. Mode and tool changes are written
// to device storage as they happen.
import type { StateCreator } from "zustand";
import { readJson, storageKeys, writeJson, writeString } from "../platform/storage";
import { defaultMode, type AnswerStyle, type CustomTool, type Mode } from "../store_types";
import type { Store } from "./store_shape";

export interface ModesState {
  mode: Mode;
  modes: Mode[];
  tools: CustomTool[];
  contextName: string | null;
  contextText: string;
}

function storedMode(): Mode {
  const value = readJson(storageKeys.activeMode);
  if (value && typeof value === "object" && typeof (value as Mode).name === "string") {
    const mode = value as Mode;
    return { ...mode, id: typeof mode.id === "string" ? mode.id : "default" };
  }
  return defaultMode;
}

function storedTools(): CustomTool[] {
  const value = readJson(storageKeys.customTools);
  return Array.isArray(value) ? (value as CustomTool[]) : [];
}

export function initialModesState(): ModesState {
  return {
    mode: storedMode(),
    modes: [defaultMode],
    tools: storedTools(),
    contextName: null,
    contextText: "",
  };
}

export interface ModesActions {
  setMode: (mode: Mode) => void;
  setModes: (modes: Mode[]) => void;
  // The settings menu's Cue style: the store's style and the active mode's, remembered for it.
  chooseCueStyle: (style: AnswerStyle) => void;
  setTools: (tools: CustomTool[]) => void;
  addTool: (tool: CustomTool) => void;
  removeTool: (id: string) => void;
  updateTool: (id: string, changes: Partial<CustomTool>) => void;
  setContext: (name: string | null, text: string) => void;
  /** Back to the built-in mode only, as after a sign-in or sign-out. */
  resetModes: () => void;
  clearTools: () => void;
}

export type ModesSlice = ModesState & ModesActions;

export function modeToolsKey(modeId: string): string {
  return `${storageKeys.modeToolsPrefix}${modeId}`;
}

export function modeAnswerStyleKey(modeId: string): string {
  return `${storageKeys.modeAnswerStylePrefix}${modeId}`;
}

export const createModesSlice: StateCreator<Store, [], [], ModesSlice> = (set, get) => {
  const storeMode = (mode: Mode) => {
    writeJson(storageKeys.activeMode, mode);
    if (Array.isArray(mode.tool_ids)) writeJson(modeToolsKey(mode.id), mode.tool_ids);
  };
  const storeTools = (tools: CustomTool[]) => {
    writeJson(storageKeys.customTools, tools);
    set({ tools });
  };
  // The active mode's tool list changed: store it and show it in the list of modes.
  const replaceActiveMode = (mode: Mode) => {
    storeMode(mode);
    set({ mode, modes: get().modes.map((old) => (old.id === mode.id ? mode : old)) });
  };
  return {
    ...initialModesState(),
    setMode: (mode) => {
      storeMode(mode);
      set({ mode });
    },
    setModes: (modes) => set({ modes }),
    chooseCueStyle: (style) => {
      get().setAnswerStyle(style);
      const mode = get().mode;
      writeString(modeAnswerStyleKey(mode.id), style);
      replaceActiveMode({ ...mode, answer_style: style });
    },
    setTools: storeTools,
    addTool: (tool) => {
      storeTools([tool, ...get().tools]);
      const mode = get().mode;
      if (Array.isArray(mode.tool_ids)) replaceActiveMode({ ...mode, tool_ids: [...mode.tool_ids, tool.id] });
    },
    removeTool: (id) => {
      storeTools(get().tools.filter((tool) => tool.id !== id));
      const mode = get().mode;
      if (Array.isArray(mode.tool_ids)) {
        replaceActiveMode({ ...mode, tool_ids: mode.tool_ids.filter((toolId) => toolId !== id) });
      }
    },
    updateTool: (id, changes) =>
      storeTools(get().tools.map((tool) => (tool.id === id ? { ...tool, ...changes, id } : tool))),
    setContext: (name, text) => set({ contextName: name, contextText: text }),
    resetModes: () => set({ mode: defaultMode, modes: [defaultMode] }),
    clearTools: () => set({ tools: [] }),
  };
};
