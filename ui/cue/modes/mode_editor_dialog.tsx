// "Interview Modes & Documents": the saved modes, and the chosen one's behaviour, documents and tools.
import { useEffect, useRef, useState } from "react";
import { useStore } from "../../core/store";
import type { Mode } from "../../core/store_types";
import { extractDocumentText, looksLikeResume } from "../documents/extract_document";
import { activateMode, deleteMode, fetchModes, saveMode } from "./mode_api";
import {
  answerStyles,
  builtInToolIds,
  enabledToolIds,
  isSavedModeId,
  modeSources,
  newDraftMode,
  sourceTrigger,
  type ModeSource,
} from "./mode_records";
import { VoiceNoteButton } from "./voice_note_button";
import { useSettingsView } from "../../core/settings/use_settings_view";
import "../../account/account_dialog.css";
import "./modes.css";

type Tab = "general" | "documents" | "tools";

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const openModeEditor = () => useStore.getState().setModeOpen(true);

export function ModeEditorDialog() {
  const open = useStore((state) => state.modeOpen);
  useSettingsView("mode", openModeEditor);
  return open ? <ModeEditorBody /> : null;
}

function ModeEditorBody() {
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
  const files = useRef<HTMLInputElement>(null);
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
  const attachDocuments = async () => {
    const picked = Array.from(files.current?.files ?? []);
    if (files.current) files.current.value = "";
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

  return (
    <div className="halcyra-dialog-backdrop">
      <section
        className="halcyra-dialog"
        role="dialog"
        aria-label="Interview Modes & Documents"
        data-testid="mode-editor"
      >
        <h2>Interview Modes & Documents</h2>
        <div className="mode-editor">
          <div className="mode-list">
            {modes.map((mode) => (
              <button
                type="button"
                key={mode.id}
                onClick={() => choose(mode)}
                aria-current={mode.id === editing.id}
              >
                {mode.name} {mode.id === activeMode.id ? "●" : ""}
              </button>
            ))}
            <button
              type="button"
              onClick={() => {
                setEditing(newDraftMode(tools));
                setNote("Drafting a new mode. Fill in details and click 'Save to Database'.");
              }}
            >
              + New Mode
            </button>
          </div>
          <div>
            <div className="mode-tabs" role="tablist">
              <button
                type="button"
                role="tab"
                aria-selected={tab === "general"}
                onClick={() => setTab("general")}
              >
                General
              </button>
              <button
                type="button"
                role="tab"
                aria-selected={tab === "documents"}
                onClick={() => setTab("documents")}
              >
                {sources.length > 0 ? `Documents (${sources.length})` : "Documents"}
              </button>
              <button
                type="button"
                role="tab"
                aria-selected={tab === "tools"}
                onClick={() => setTab("tools")}
              >
                Tools
              </button>
            </div>
            {tab === "general" && (
              <div>
                <label>
                  Mode Name {isActive && <span className="note">Active for Live Cues</span>}
                  <input
                    placeholder="e.g. Technical System Design, Behavioral, Frontend Senior"
                    value={editing.name}
                    onChange={(event) => update({ name: event.target.value })}
                  />
                </label>
                <label>Interview Language</label>
                <div>
                  Fixed: {languageName} ({language}){" "}
                  <button type="button" onClick={() => store().setLanguagesOpen(true)}>
                    Change Language
                  </button>
                </div>
                <label>Cue style</label>
                {answerStyles.map((style) => (
                  <label key={style.id}>
                    <input
                      type="radio"
                      name="cue-style"
                      checked={(editing.answer_style ?? "natural") === style.id}
                      onChange={() => update({ answer_style: style.id })}
                    />
                    {style.label} <span className="note">{style.hint}</span>
                  </label>
                ))}
                <label>
                  Behavior & Notes
                  <VoiceNoteButton
                    onNote={setNote}
                    onText={(text) => {
                      const current = editing.behavior_prompt ?? "";
                      const note = `[Voice Note]: ${text}`;
                      update({
                        behavior_prompt: current ? `${current}\n\n${note}` : note,
                        prompt: undefined,
                      });
                    }}
                  />
                  <textarea
                    rows={5}
                    placeholder="How Cues should sound in this mode. You can also record voice notes using the button above."
                    value={editing.behavior_prompt ?? ""}
                    onChange={(event) =>
                      update({ behavior_prompt: event.target.value, prompt: event.target.value })
                    }
                  />
                </label>
              </div>
            )}
            {tab === "documents" && (
              <div>
                <h3>Reference Sources & Resumes</h3>
                <p className="note">
                  Indexed for smart tool retrieval whenever relevant questions are asked.
                </p>
                <input
                  ref={files}
                  type="file"
                  multiple
                  hidden
                  accept=".txt,.md,.pdf,.doc,.docx,.json,.csv"
                  data-testid="mode-source-input"
                  onChange={() => void attachDocuments()}
                />
                <button type="button" onClick={() => files.current?.click()}>
                  Attach PDF / DOC / TXT
                </button>
                {sources.length === 0 && (
                  <p className="note">
                    No documents attached. Attach a resume, project specs, or company notes.
                  </p>
                )}
                {sources.map((source, index) => (
                  <div className="tool-card" key={`${source.name}-${index}`} data-testid="mode-source">
                    <strong>{source.name}</strong> <span className="note">{source.content.length} chars</span>{" "}
                    <button
                      type="button"
                      onClick={() => update({ sources: sources.filter((_, at) => at !== index) })}
                    >
                      × Remove
                    </button>
                    <label>
                      Trigger (When to use this document):
                      <input
                        placeholder="e.g. When asked about past roles, work experience, projects, or background"
                        value={source.use_when ?? source.description}
                        onChange={(event) =>
                          update({
                            sources: sources.map((old, at) =>
                              at === index
                                ? { ...old, use_when: event.target.value, description: event.target.value }
                                : old,
                            ),
                          })
                        }
                      />
                    </label>
                  </div>
                ))}
              </div>
            )}
            {tab === "tools" && (
              <div>
                <h3>Enabled Tools for this Mode</h3>
                <p className="note">Only checked tools are accessible when this mode is active.</p>
                {toolChoices.map((choice) => (
                  <label key={choice.id}>
                    <input
                      type="checkbox"
                      checked={enabled.includes(choice.id)}
                      onChange={() => toggleTool(choice.id)}
                    />
                    {choice.label} <span className="note">{choice.detail}</span>
                  </label>
                ))}
                <button
                  type="button"
                  onClick={() => {
                    store().setModeOpen(false);
                    store().setToolsOpen(true);
                  }}
                >
                  Manage Tools →
                </button>
              </div>
            )}
          </div>
        </div>
        {note && (
          <p className="note" role="status" data-testid="mode-note">
            {note}
          </p>
        )}
        <div className="actions">
          {editing.id !== "default" && (
            <button type="button" onClick={() => void remove()}>
              Delete Mode
            </button>
          )}
          {!isActive && (
            <button type="button" onClick={() => void activate()}>
              Activate
            </button>
          )}
          <button type="button" onClick={() => void save()}>
            Save to Database
          </button>
          <button type="button" onClick={() => store().setModeOpen(false)}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}
