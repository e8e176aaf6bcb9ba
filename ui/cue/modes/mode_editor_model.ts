// The mode editor's controller: the modes it lists, the mode being edited, the open tab and
// the note line, and what saving, activating, deleting and attaching documents do. The dialog
// only draws it.
import { useEffect, useRef, useState } from "react";
import { useStore } from "../../core/store";
import type { Mode } from "../../core/store_types";
import { extractDocumentText, looksLikeResume } from "../documents/extract_document";
import { activateMode, deleteMode, fetchModes, saveMode } from "./mode_api";
import {
  builtInToolIds,
  enabledToolIds,
  isSavedModeId,
  modeSources,
  sourceTrigger,
  type ModeSource,
} from "./mode_records";

export type Tab = "general" | "documents" | "tools";

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function useModeEditor() {
  const activeMode = useStore((state) => state.mode);
  const tools = useStore((state) => state.tools);
  const language = useStore((state) => state.language);
  const languageName = useStore((state) => state.languageName);
  const [modes, setModes] = useState<Mode[]>(() => useStore.getState().modes);
  const [editing, setEditing] = useState<Mode>(() => useStore.getState().mode);
  // The mode as last changed: changes made while a file is read build on each other, not on
  // the mode as it was when the pick started.
  const latest = useRef(editing);
  useEffect(() => {
    latest.current = editing;
  }, [editing]);
  const [tab, setTab] = useState<Tab>("general");
  const [note, setNote] = useState<string | null>(null);
  const store = useStore.getState;

  const refetch = async (prefer?: string) => {
    const { modes: fetched, active } = await fetchModes();
    const list = fetched.length > 0 ? fetched : [useStore.getState().modes[0] ?? activeMode];
    setModes(list);
    if (fetched.length > 0) store().setModes(fetched);
    if (active) store().setMode({ ...active, tool_ids: active.tool_ids });
    const chosen = list.find((m) => m.id === prefer) ?? active ?? list[0];
    if (chosen) setEditing(chosen);
    return active;
  };

  useEffect(() => {
    const first = editing.id;
    void Promise.resolve().then(() => refetch(first));
    // Fetched once when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const isActive = editing.id === activeMode.id;
  const update = (changes: Partial<Mode>) => {
    const next = { ...latest.current, ...changes };
    latest.current = next;
    setEditing(next);
    if (next.id === store().mode.id) store().setMode(next);
  };
  const choose = (mode: Mode) => {
    setEditing(mode);
    store().setMode(mode);
    if (mode.answer_style) store().setAnswerStyle(mode.answer_style);
    setNote(`Switched to "${mode.name}".`);
  };

  const save = async () => {
    if (editing.name.trim() === "") return setNote("Please enter a mode name.");
    setNote("Saving mode to database...");
    try {
      const saved = await saveMode({ ...editing, is_active: true });
      const active = await refetch(saved.id);
      store().setMode({ ...saved, is_active: true });
      if (saved.answer_style) store().setAnswerStyle(saved.answer_style);
      setNote(active || saved.is_active ? "Mode saved to database & activated!" : "Mode saved to database!");
    } catch (error) {
      setNote(`Save error: ${message(error)}`);
    }
  };
  const activate = async () => {
    if (editing.id === "default") {
      store().setMode(editing);
      return setNote("Default mode activated!");
    }
    if (!isSavedModeId(editing.id)) return save();
    setNote("Activating mode...");
    try {
      const mode = await activateMode(editing.id);
      store().setMode({ ...editing, ...mode, tool_ids: editing.tool_ids });
      await refetch(editing.id);
      setNote("Mode activated for all live Cues!");
    } catch (error) {
      store().setMode(editing);
      setNote(`Activation note: ${message(error)} (Active locally)`);
    }
  };
  const remove = async () => {
    if (editing.id === "default") return setNote("The default mode cannot be deleted.");
    if (!isSavedModeId(editing.id)) {
      const fallback = modes.find((m) => m.id === "default") ?? modes[0];
      if (fallback) choose(fallback);
      return;
    }
    setNote("Deleting mode...");
    try {
      await deleteMode(editing.id);
      await refetch();
      setNote("Mode deleted.");
    } catch (error) {
      setNote(`Delete error: ${message(error)}`);
    }
  };
  const attachDocuments = async (picked: File[]) => {
    for (const file of picked) {
      setNote("Processing and optimizing document...");
      try {
        const text = await extractDocumentText(file);
        const source: ModeSource = {
          name: file.name,
          filename: file.name,
          description: sourceTrigger(file.name, looksLikeResume(file.name, text)),
          use_when: sourceTrigger(file.name, looksLikeResume(file.name, text)),
          kind: "file",
          content: text,
          text,
        };
        update({ sources: [...modeSources(latest.current), source] });
        setNote("Document processed and attached with agentic trigger!");
      } catch (error) {
        setNote(`File processing failed: ${message(error)}`);
      }
    }
  };

  const sources = modeSources(editing);
  const enabled = enabledToolIds(editing, tools);
  const toggleTool = (id: string) =>
    update({ tool_ids: enabled.includes(id) ? enabled.filter((t) => t !== id) : [...enabled, id] });
  const toolChoices = [
    { id: builtInToolIds.webSearch, label: "Web Search", detail: "(Strict 5K Token Cap)" },
    { id: builtInToolIds.resume, label: "Candidate Resume", detail: "(On-demand background trigger)" },
    ...tools.map((tool) => ({
      id: tool.id,
      label: tool.name,
      detail: `${String(tool.kind ?? "doc")} · ${String(tool.content ?? "").length} chars`,
    })),
  ];

  return {
    activeMode,
    tools,
    language,
    languageName,
    modes,
    editing,
    setEditing,
    tab,
    setTab,
    note,
    setNote,
    isActive,
    update,
    choose,
    save,
    activate,
    remove,
    attachDocuments,
    sources,
    enabled,
    toggleTool,
    toolChoices,
  };
}
