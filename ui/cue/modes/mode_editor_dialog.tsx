// "Interview Modes & Documents": the saved modes, and the chosen one's behaviour, documents and tools.
import { useRef } from "react";
import { useStore } from "../../core/store";
import { answerStyles, newDraftMode } from "./mode_records";
import { VoiceNoteButton } from "./voice_note_button";
import { useSettingsView } from "../../core/settings/use_settings_view";
import "../../account/account_dialog.css";
import "./modes.css";
import { Dialog } from "../../core/widgets/dialog";
import { useModeEditor } from "./mode_editor_model";

const openModeEditor = () => useStore.getState().setModeOpen(true);

export function ModeEditorDialog() {
  const open = useStore((state) => state.modeOpen);
  useSettingsView("mode", openModeEditor);
  return open ? <ModeEditorBody /> : null;
}

function ModeEditorBody() {
  const {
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
  } = useModeEditor();
  const files = useRef<HTMLInputElement>(null);
  const store = useStore.getState;
  const attachPicked = () => {
    const picked = Array.from(files.current?.files ?? []);
    if (files.current) files.current.value = "";
    void attachDocuments(picked);
  };

  return (
    <Dialog
      label="Interview Modes & Documents"
      testId="mode-editor"
      className="halcyra-dialog"
      closeOnOutside={false}
      onClose={() => store().setModeOpen(false)}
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
            <button type="button" role="tab" aria-selected={tab === "tools"} onClick={() => setTab("tools")}>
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
              <p className="note">Indexed for smart tool retrieval whenever relevant questions are asked.</p>
              <input
                ref={files}
                type="file"
                multiple
                hidden
                accept=".txt,.md,.pdf,.doc,.docx,.json,.csv"
                data-testid="mode-source-input"
                onChange={attachPicked}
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
    </Dialog>
  );
}
