// The tools dialog's controller: the tool being written, its upload (a document's text, an image
// note or a transcribed recording) and saving it into the store. The dialog only draws it.
import { useState } from "react";
import { useStore } from "../../core/store";
import { extractDocumentText } from "../documents/extract_document";
import { toolNameFromFile, type ToolKind, type UserTool } from "./mode_records";
import { transcribeVoiceNote } from "./voice_note";

export interface ToolForm {
  id: string | null;
  name: string;
  kind: ToolKind;
  situation: string;
  content: string;
  filename?: string;
}

export const emptyForm = (): ToolForm => ({ id: null, name: "", kind: "doc", situation: "", content: "" });

export const formOf = (tool: UserTool): ToolForm => ({
  id: tool.id,
  name: tool.name,
  kind: tool.kind,
  situation: tool.situation,
  content: tool.content,
  filename: tool.filename,
});

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function appended(current: string, text: string): string {
  return current.trim() ? `${current}\n\n${text}` : text;
}

export function useToolsEditor() {
  const tools = useStore((state) => state.tools) as UserTool[];
  const [form, setForm] = useState<ToolForm | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [inspecting, setInspecting] = useState<string | null>(null);
  const store = useStore.getState;

  const onUpload = async (file: File | undefined) => {
    if (!file || !form) return;
    const named = {
      ...form,
      filename: file.name,
      name: form.name.trim() ? form.name : toolNameFromFile(file.name),
    };
    if (form.kind === "image") {
      setForm({
        ...named,
        content: `[IMAGE FILE: ${file.name}]\nAttached as reference data. Size: ${file.size} bytes.`,
      });
      return setNote("Image attached successfully!");
    }
    if (form.kind === "audio") {
      setNote("Transcribing audio file...");
      try {
        const text = await transcribeVoiceNote(file);
        setForm({ ...named, content: appended(form.content, text) });
        return setNote("Audio transcribed successfully!");
      } catch (error) {
        return setNote(`Transcription failed: ${message(error)}`);
      }
    }
    setNote(`Extracting text from ${file.name}...`);
    try {
      const text = await extractDocumentText(file, { skipCondensing: true });
      setForm({ ...named, content: text });
      setNote(`Successfully extracted ${text.length} characters from ${file.name}`);
    } catch (error) {
      setNote(`Failed to extract text: ${message(error)}`);
    }
  };

  const save = () => {
    if (!form) return;
    if (form.name.trim() === "") return setNote("Please enter a tool name.");
    if (form.situation.trim() === "")
      return setNote("Please specify the situation when this tool should be called.");
    if (form.content.trim() === "")
      return setNote("Please provide tool content or upload a document/data file.");
    const fields = {
      name: form.name.trim(),
      kind: form.kind,
      situation: form.situation.trim(),
      content: form.content.trim(),
      filename: form.filename,
    };
    if (form.id) {
      store().updateTool(form.id, fields);
      setNote(`Tool "${fields.name}" updated successfully!`);
    } else {
      const now = Date.now();
      store().addTool({ id: `tool-${now}`, created_at: new Date(now).toISOString(), ...fields });
      setNote(`Tool "${fields.name}" created and ready!`);
    }
    setForm(null);
  };

  return { tools, form, setForm, note, setNote, inspecting, setInspecting, onUpload, save };
}
