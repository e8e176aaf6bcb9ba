// Transcript PDFs: the live session from the settings menu and stored sessions from the
// history view. In the app the shell draws the document (Pango shapes every script the app's
// languages use; a font covering Latin only would garble the rest), saves it in the desktop's
// download folder under a free name and reports the saved path. In preview mode jsPDF (loaded on
// first use) writes it and the browser downloads it.
import { isDesktop, strictCall } from "../../core/platform/bridge";
import { lazyModule } from "../../core/lazy_module";
import { useStore } from "../../core/store";
import { reportEvent } from "../../core/telemetry";
import { readStoredUser } from "../backend/token_store";
import {
  drawTranscript,
  transcriptDocument,
  type ExportInput,
  type TranscriptTurn,
  type TranscriptWriter,
} from "./transcript_layout";

export interface ExportResult {
  ok: boolean;
  error?: string;
  // Where the file was saved, when the shell reported it.
  path?: string;
}

export interface StoredSession {
  id?: string;
  title?: string | null;
  turns?: TranscriptTurn[] | null;
  created_at?: string | null;
  updated_at?: string | null;
}

const loadPdfWriter = lazyModule(() => import("jspdf"));
const linkLifetimeMs = 2000;

export async function buildTranscriptPdf(input: ExportInput): Promise<Blob> {
  const { jsPDF } = await loadPdfWriter();
  const pdf = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4" });
  drawTranscript(pdf as unknown as TranscriptWriter, input);
  return pdf.output("blob");
}

// A temporary link the web view downloads; the address is released after two seconds.
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), linkLifetimeMs);
}

export async function exportTranscript(input: ExportInput, fileName: string): Promise<ExportResult> {
  try {
    if (isDesktop()) {
      const saved = await strictCall("export_transcript_pdf", {
        document: transcriptDocument(input),
        file_name: fileName,
      });
      return { ok: true, path: saved.path };
    }
    // The browser keeps where it put the file to itself.
    downloadBlob(await buildTranscriptPdf(input), fileName);
    return { ok: true };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}

function utcDate(date: Date): string {
  return date.toISOString().slice(0, 10);
}

export function sessionExportInput(session: StoredSession): { input: ExportInput; fileName: string } {
  const stamp = session.updated_at || session.created_at;
  const parsed = stamp ? new Date(stamp) : new Date();
  const when = Number.isNaN(parsed.getTime()) ? new Date() : parsed;
  return {
    input: {
      title: session.title?.trim() || "Interview session",
      dateLabel: when.toLocaleString("en-IN"),
      turns: Array.isArray(session.turns) ? session.turns : [],
    },
    fileName: `halcyra-session-${utcDate(when)}.pdf`,
  };
}

// The history view's "Export".
export async function exportSessionTranscript(session: StoredSession): Promise<ExportResult> {
  const { input, fileName } = sessionExportInput(session);
  const result = await exportTranscript(input, fileName);
  if (!result.ok && result.error !== "cancelled") console.error("PDF export failed", result.error);
  // The status line says where the file went, or that it did not, as for the live session.
  if (result.ok && result.path) useStore.getState().setStatus("ready", `Transcript saved · ${result.path}`);
  else if (!result.ok && result.error !== "cancelled")
    useStore.getState().setStatus("error", "Could not export transcript PDF");
  return result;
}

export function liveExportInput(
  turns: readonly TranscriptTurn[],
  now = new Date(),
): {
  input: ExportInput;
  fileName: string;
} {
  const user = readStoredUser();
  const fullName = user?.user_metadata?.full_name;
  return {
    input: {
      title: "Live session",
      dateLabel: now.toLocaleString(),
      turns,
      userName: (typeof fullName === "string" && fullName) || user?.email || null,
    },
    fileName: `halcyraai-transcript-${utcDate(now)}.pdf`,
  };
}

// The settings menu's "Export transcript PDF" (offered only when there are turns).
export async function exportLiveTranscript(): Promise<ExportResult> {
  const store = useStore.getState();
  const turns = store.turns as unknown as TranscriptTurn[];
  const { input, fileName } = liveExportInput(turns);
  const result = await exportTranscript(input, fileName);
  if (result.ok) {
    reportEvent({
      eventType: "admin_action",
      severity: "info",
      metadata: { action: "transcript_pdf_exported", turns_count: turns.length },
    });
    store.setStatus("ready", result.path ? `Transcript saved · ${result.path}` : "Transcript PDF downloaded");
  } else if (result.error !== "cancelled") {
    reportEvent({
      eventType: "error",
      severity: "warn",
      errorCode: "EXPORT_PDF_FAILED",
      errorMessage: result.error,
    });
    store.setStatus("error", "Could not export transcript PDF");
  }
  return result;
}
