// "Tools & Dynamic Context": the built-in tools and the user's own, with the create/edit form.
import { useRef } from "react";
import { useStore } from "../../core/store";
import { toolKinds, type ToolKind } from "./mode_records";
import { VoiceNoteButton } from "./voice_note_button";
import { useSettingsView } from "../../core/settings/use_settings_view";
import "../../account/account_dialog.css";
import "./modes.css";
import { Dialog } from "../../core/widgets/dialog";
import { appended, emptyForm, formOf, useToolsEditor } from "./tools_model";

const openToolsDialog = () => useStore.getState().setToolsOpen(true);

export function ToolsDialog() {
  const open = useStore((state) => state.toolsOpen);
  useSettingsView("tools", openToolsDialog);
  return open ? <ToolsDialogBody /> : null;
}

function ToolsDialogBody() {
  const { tools, form, setForm, note, setNote, inspecting, setInspecting, onUpload, save } = useToolsEditor();
  const upload = useRef<HTMLInputElement>(null);
  const store = useStore.getState;
  const uploadPicked = () => {
    const file = upload.current?.files?.[0];
    if (upload.current) upload.current.value = "";
    void onUpload(file);
  };

  const kind = toolKinds.find((entry) => entry.id === form?.kind) ?? toolKinds[0];
  return (
    <Dialog
      label="Tools & Dynamic Context"
      testId="tools-dialog"
      className="halcyra-dialog"
      closeOnOutside={false}
      onClose={() => store().setToolsOpen(false)}
    >
      <h2>Tools & Dynamic Context</h2>
      <div>
        All Tools ({tools.length + 2}){" "}
        <button type="button" onClick={() => setForm(emptyForm())}>
          Create Tool
        </button>
      </div>
      <p className="note">Tools only invoke when the question context matches</p>
      {form ? (
        <div data-testid="tool-form">
          <label>
            Tool Name
            <input
              placeholder="e.g. Payment Gateway Architecture, Q3 Financial Summary, System Diagram"
              value={form.name}
              onChange={(event) => setForm({ ...form, name: event.target.value })}
            />
          </label>
          <label>
            Tool Type
            <select
              value={form.kind}
              onChange={(event) => setForm({ ...form, kind: event.target.value as ToolKind })}
            >
              {toolKinds.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Situation When This Tool Should Be Called <span className="note">Crucial for Zero-Bloat</span>
            <input
              placeholder="e.g. When asked about payment gateways, webhook retries, refund logic, or billing microservice architecture"
              value={form.situation}
              onChange={(event) => setForm({ ...form, situation: event.target.value })}
            />
          </label>
          <p className="note">
            The model can combine this tool with your resume, job description, other relevant tools, and web
            search. Describe when its evidence is useful. Tool selection has a small token cost; only selected
            documents are normally included in the answer request.
          </p>
          <label>
            Tool Content / Grounding Data
            <textarea
              rows={5}
              placeholder="Paste or upload text, architectural specifications, database tables, or documentation..."
              value={form.content}
              onChange={(event) => setForm({ ...form, content: event.target.value })}
            />
          </label>
          <input
            ref={upload}
            type="file"
            hidden
            accept={kind?.accept}
            data-testid="tool-upload-input"
            onChange={uploadPicked}
          />
          <button type="button" onClick={() => upload.current?.click()}>
            Upload {kind?.label}
          </button>
          {form.kind === "audio" && (
            <VoiceNoteButton
              onNote={setNote}
              onText={(text) =>
                setForm((old) => (old ? { ...old, content: appended(old.content, text) } : old))
              }
              texts={{
                recording: "Recording voice note... Click stop when finished.",
                tooShort: "Recording too short.",
                transcribing: "Transcribing audio recording...",
                done: "Audio recording transcribed successfully!",
                silent: "No clear speech detected in recording.",
              }}
            />
          )}
          <div className="actions">
            <button type="button" onClick={() => setForm(null)}>
              Cancel
            </button>
            <button type="button" onClick={save}>
              Save Tool
            </button>
          </div>
        </div>
      ) : (
        <>
          <h3>Built-in System Tools</h3>
          <div className="tool-card">
            <strong>Web Search</strong> <span className="note">Strict 5K Token Cap · Automatic</span>
            <p className="note">
              Call condition: Invoked automatically only when the question asks about recent AI models, new
              versions, latest releases, live company news, or official documentation. Non-search queries
              never trigger this.
            </p>
          </div>
          <div className="tool-card">
            <strong>Candidate Resume</strong> <span className="note">On-Demand Only · Automatic</span>
            <p className="note">
              Call condition: Invoked strictly when the interviewer asks about candidate background, work
              experience, projects, or CV. Never dumped into unrelated questions (0 tokens wasted).
            </p>
          </div>
          <h3>User Custom Tools ({tools.length})</h3>
          {tools.length === 0 && (
            <div>
              <strong>No custom tools yet</strong>
              <p className="note">
                Upload project specs, system architecture docs, revenue tables, or audio notes. The model will
                only invoke them when the exact scenario arises.
              </p>
              <button type="button" onClick={() => setForm(emptyForm())}>
                Create your first tool
              </button>
            </div>
          )}
          {tools.map((tool) => (
            <div className="tool-card" key={tool.id} data-testid="tool-card">
              <strong>{tool.name}</strong>{" "}
              <span className="note">{toolKinds.find((k) => k.id === tool.kind)?.label}</span>{" "}
              <span className="note">{String(tool.content ?? "").length} chars</span>{" "}
              {tool.filename && <span className="note">{tool.filename}</span>}{" "}
              <button type="button" onClick={() => setForm(formOf(tool))}>
                Edit
              </button>
              <button
                type="button"
                aria-label={`Delete ${tool.name}`}
                onClick={() => store().removeTool(tool.id)}
              >
                Delete
              </button>
              <div className="note">Call Situation / Trigger Condition</div>
              <div>{tool.situation || "No trigger condition specified"}</div>
              <div className="note">Extracted Tool Content</div>
              <button type="button" onClick={() => setInspecting(inspecting === tool.id ? null : tool.id)}>
                {inspecting === tool.id ? "Collapse" : "Inspect Text"}
              </button>
              <button type="button" onClick={() => setForm(formOf(tool))}>
                Edit in Full Editor
              </button>
              {inspecting === tool.id && <pre>{tool.content}</pre>}
            </div>
          ))}
        </>
      )}
      {note && (
        <p className="note" role="status" data-testid="tools-note">
          {note}
        </p>
      )}
      <div className="actions">
        <button type="button" onClick={() => store().setToolsOpen(false)}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
