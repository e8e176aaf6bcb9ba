// The history view's "Export": the stored session's title, date and file name; the PDF itself
// is written by the transcript exporter that the account area installs.
import type { SavedSession } from "./sessions_rest";
import type { Turn } from "./turn";

export interface ExportInput {
  title: string;
  dateLabel: string;
  turns: Turn[];
  userName?: string;
}

export type ExportResult = { ok: true } | { ok: false; error: string };
export type ExportPdf = (input: ExportInput, fileName: string) => Promise<ExportResult>;

const notInstalled: ExportPdf = async () => ({
  ok: false,
  error: "PDF export is not available in this build",
});
let exportPdf: ExportPdf = notInstalled;

export function installTranscriptExport(run: ExportPdf | null): void {
  exportPdf = run ?? notInstalled;
}

export function storedSessionExport(session: SavedSession): { input: ExportInput; fileName: string } {
  const raw = session.updated_at || session.created_at;
  const at = raw ? new Date(raw) : new Date();
  const when = Number.isNaN(at.getTime()) ? new Date() : at;
  return {
    input: {
      title: session.title && session.title.trim() !== "" ? session.title : "Interview session",
      dateLabel: when.toLocaleString("en-IN"),
      turns: session.turns,
    },
    fileName: `halcyra-session-${when.toISOString().slice(0, 10)}.pdf`,
  };
}

export async function exportStoredSession(session: SavedSession): Promise<ExportResult> {
  const { input, fileName } = storedSessionExport(session);
  try {
    const result = await exportPdf(input, fileName);
    if (!result.ok && result.error !== "cancelled") console.warn("PDF export failed", result.error);
    return result;
  } catch (error) {
    console.warn("PDF export failed", error);
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
