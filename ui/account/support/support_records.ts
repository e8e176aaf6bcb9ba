// Tickets, messages and attachments as the support desk shows them.

export interface Ticket {
  id: string;
  ticket_number: number | string;
  user_id?: string;
  user_email?: string;
  subject: string;
  category: string;
  status: string;
  priority: string;
  created_at: string;
  updated_at?: string;
}

export type Attachment =
  { type: "image"; url: string; name: string } | { type: "video_link"; url: string; name: "Video Link" };

export interface TicketMessage {
  id: string;
  ticket_id: string;
  sender_role: "user" | "admin" | string;
  message: string;
  attachments: Attachment[] | null;
  created_at: string;
}

export const statusLabels: Record<string, string> = {
  open: "Open",
  in_progress: "Investigating",
  resolved: "Resolved",
  closed: "Closed",
};

export const categories: { id: string; label: string; option: string }[] = [
  { id: "general", label: "General", option: "General Inquiry" },
  { id: "technical", label: "Technical & Audio", option: "Technical / Audio / Transcription" },
  { id: "billing", label: "Billing & Plans", option: "Billing & Payment" },
  { id: "refund", label: "Refund Request", option: "Refund Request" },
  { id: "bug", label: "Bug Report", option: "Bug Report" },
  { id: "feature_request", label: "Feature Idea", option: "Feature Request" },
];

export const priorities: { id: string; option: string }[] = [
  { id: "low", option: "Low (General question)" },
  { id: "medium", option: "Medium (Needs attention)" },
  { id: "high", option: "High (Urgent interview upcoming)" },
  { id: "urgent", option: "Urgent (Blocked right now)" },
];

export function statusLabel(status: string): string {
  return statusLabels[status] ?? status;
}

export function categoryLabel(category: string): string {
  return categories.find((entry) => entry.id === category)?.label ?? category;
}

export type LinkView =
  | { kind: "service"; service: "YouTube" | "Vimeo" | "Loom"; url: string }
  | { kind: "video"; url: string }
  | { kind: "link"; url: string };

// The page's policy forbids frames, so the three video services' links are shown as a plain
// link named after the service instead of an embedded player; direct video files still play.
export function linkView(url: string): LinkView {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase().replace(/^www\./, "");
  } catch {
    return { kind: "link", url };
  }
  if (host === "youtu.be" || host === "youtube.com" || host.endsWith(".youtube.com")) {
    return { kind: "service", service: "YouTube", url };
  }
  if (host === "vimeo.com" || host.endsWith(".vimeo.com")) return { kind: "service", service: "Vimeo", url };
  if (host === "loom.com" || host.endsWith(".loom.com")) return { kind: "service", service: "Loom", url };
  if (/\.(mp4|webm|ogg|mov)(\?.*)?$/i.test(url)) return { kind: "video", url };
  return { kind: "link", url };
}

export function isSafeLink(url: string): boolean {
  try {
    const protocol = new URL(url).protocol;
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

export function pastedImageName(now = new Date()): string {
  return `Pasted-Screenshot-${now.toLocaleTimeString().replace(/:/g, "-")}.png`;
}

// An id check keeps a message that arrives twice (loaded and pushed live) shown once.
export function withMessage(messages: readonly TicketMessage[], message: TicketMessage): TicketMessage[] {
  return messages.some((known) => known.id === message.id) ? [...messages] : [...messages, message];
}

// An attachment's data URL as a file to save, or null when it is not one.
export function blobFromDataUrl(url: string): Blob | null {
  const match = /^data:([^;,]*)((?:;[^;,]*)*),(.*)$/s.exec(url);
  if (!match) return null;
  const type = match[1] || "application/octet-stream";
  try {
    const text = /;base64$/i.test(match[2] ?? "") ? atob(match[3] ?? "") : decodeURIComponent(match[3] ?? "");
    return new Blob([Uint8Array.from(text, (c) => c.charCodeAt(0))], { type });
  } catch {
    return null;
  }
}

// The saved file's name: the attachment's own, with the extension of what it holds (a picked
// PNG is sent on as a JPEG).
export function attachmentFileName(name: string, type: string): string {
  const extension = { "image/jpeg": "jpg", "image/png": "png", "image/webp": "webp", "image/gif": "gif" }[
    type
  ];
  const base = (name.trim() || "attachment").replace(/\.[A-Za-z0-9]{1,5}$/, "");
  return extension ? `${base}.${extension}` : name.trim() || "attachment";
}
