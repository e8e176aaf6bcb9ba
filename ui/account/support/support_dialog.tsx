// "Help and support tickets": the ticket list, the new-ticket form and live ticket threads.
import { createContext, useCallback, useContext, useEffect, useRef, useState } from "react";
import { useStore } from "../../core/store";
import type { SupportDraft } from "../../core/store_types";
import { AttachmentView } from "./attachment_view";
import { createTicket, listTickets } from "./support_api";
import { categories, categoryLabel, priorities, statusLabel, type Ticket } from "./support_records";
import "../account_dialog.css";
import { useSettingsView } from "../../core/settings/use_settings_view";
import "./support.css";
import { errorText, useAttachments, useTicketThread, type Attachments } from "./ticket_model";

const feedbackDraft: SupportDraft = {
  subject: "Product feedback",
  category: "feature_request",
  priority: "low",
  message: "",
};
const blankDraft: SupportDraft = { subject: "", category: "general", priority: "medium", message: "" };

// Escape closes the innermost thing first: the image preview, then an open video-link dialog
// (which registers its closer here), then the support dialog.
const LinkDialogCloser = createContext<{ current: (() => void) | null }>({ current: null });

type View = { kind: "list" } | { kind: "form"; fromError: boolean } | { kind: "ticket"; ticket: Ticket };

function AttachmentPicker({ state, onPreview }: { state: Attachments; onPreview: (url: string) => void }) {
  const input = useRef<HTMLInputElement>(null);
  const [linkOpen, setLinkOpen] = useState(false);
  const linkCloserRef = useContext(LinkDialogCloser);
  useEffect(() => {
    if (!linkOpen) return;
    const close = () => setLinkOpen(false);
    linkCloserRef.current = close;
    return () => {
      if (linkCloserRef.current === close) linkCloserRef.current = null;
    };
  }, [linkOpen, linkCloserRef]);
  const [link, setLink] = useState("");
  const attachLink = () => {
    if (link.trim() === "") return;
    state.setAttachments((list) => [...list, { type: "video_link", url: link.trim(), name: "Video Link" }]);
    setLink("");
    setLinkOpen(false);
  };
  return (
    <div>
      <input
        ref={input}
        type="file"
        accept="image/*"
        hidden
        data-testid="support-image-input"
        onChange={() => {
          const file = input.current?.files?.[0];
          if (file) void state.addImage(file, file.name, "Image processing failed:");
          if (input.current) input.current.value = "";
        }}
      />
      <button type="button" onClick={() => input.current?.click()}>
        Add Image
      </button>
      <button type="button" onClick={() => setLinkOpen(true)}>
        Add Video Link
      </button>
      {linkOpen && (
        <div role="dialog" aria-label="Embed Video Link" data-testid="video-link-dialog">
          <p className="note">
            Paste a link from Loom, YouTube, Vimeo, Google Drive, or a direct MP4 video link.
          </p>
          <input
            value={link}
            onChange={(event) => setLink(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") attachLink();
            }}
          />
          <button type="button" onClick={() => setLinkOpen(false)}>
            Cancel
          </button>
          <button type="button" onClick={attachLink}>
            Attach Video
          </button>
        </div>
      )}
      {state.attachments.map((attachment, index) => (
        <span key={`${attachment.url.slice(0, 40)}-${index}`}>
          <AttachmentView attachment={attachment} onPreview={onPreview} />
          <button
            type="button"
            aria-label="Remove attachment"
            onClick={() => state.setAttachments((list) => list.filter((_, at) => at !== index))}
          >
            ×
          </button>
        </span>
      ))}
    </div>
  );
}

function TicketForm({
  initial,
  fromError,
  onCancel,
  onCreated,
  onPreview,
}: {
  initial: SupportDraft;
  fromError: boolean;
  onCancel: () => void;
  onCreated: (ticket: Ticket) => void;
  onPreview: (url: string) => void;
}) {
  const [draft, setDraft] = useState(initial);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const attachments = useAttachments();
  const submit = async () => {
    setSending(true);
    setError(null);
    try {
      const result = await createTicket({ ...draft, attachments: attachments.attachments });
      if (result.ok) {
        const now = new Date().toISOString();
        onCreated({
          id: result.ticket_id,
          ticket_number: result.ticket_number ?? 1,
          subject: draft.subject.trim(),
          category: draft.category,
          priority: draft.priority,
          status: "open",
          created_at: now,
          updated_at: now,
        });
      } else {
        setError(result.error || "Failed to create ticket");
      }
    } catch (failure) {
      setError(errorText(failure, "Error creating ticket"));
    } finally {
      setSending(false);
    }
  };
  return (
    <div data-testid="support-form">
      <h3>{draft.subject === "Product feedback" ? "Share Product Feedback" : "Raise Support Ticket"}</h3>
      {fromError && (
        <p className="note">
          The description is filled from the error. Set the category and priority, then add anything else you
          want support to know.
        </p>
      )}
      <label>
        Subject / Complaint
        <input
          required
          placeholder="e.g. Audio latency during system design, Billing query..."
          value={draft.subject}
          onChange={(event) => setDraft({ ...draft, subject: event.target.value })}
        />
      </label>
      <label>
        Category
        <select
          value={draft.category}
          onChange={(event) => setDraft({ ...draft, category: event.target.value })}
        >
          {categories.map((category) => (
            <option key={category.id} value={category.id}>
              {category.option}
            </option>
          ))}
        </select>
      </label>
      <label>
        Priority
        <select
          value={draft.priority}
          onChange={(event) => setDraft({ ...draft, priority: event.target.value })}
        >
          {priorities.map((priority) => (
            <option key={priority.id} value={priority.id}>
              {priority.option}
            </option>
          ))}
        </select>
      </label>
      <label>
        Description & Details
        <textarea
          rows={5}
          placeholder="Provide as much context as possible (what happened, exact session, device or browser specs). Tip: You can paste screenshots here with Ctrl+Alt+V!"
          value={draft.message}
          onPaste={attachments.onPaste}
          onChange={(event) => setDraft({ ...draft, message: event.target.value })}
        />
      </label>
      <label>Attachments (Optional)</label>
      <AttachmentPicker state={attachments} onPreview={onPreview} />
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <div className="actions">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" disabled={sending || draft.subject.trim() === ""} onClick={() => void submit()}>
          Submit Ticket
        </button>
      </div>
    </div>
  );
}

function TicketThread({ ticket, onPreview }: { ticket: Ticket; onPreview: (url: string) => void }) {
  const { messages, loadError, adminTyping, reply, sending, attachments, thread, onReplyChange, send } =
    useTicketThread(ticket);

  return (
    <div data-testid="support-ticket">
      <h3>
        Ticket #{ticket.ticket_number} <span>{statusLabel(ticket.status)}</span>
      </h3>
      <div>{ticket.subject}</div>
      <div className="note">
        Category: {categoryLabel(ticket.category)} · Priority: {ticket.priority.toUpperCase()} · Created{" "}
        {new Date(ticket.created_at).toLocaleDateString()}
      </div>
      <div className="support-thread" ref={thread} data-testid="support-thread">
        {messages.length === 0 && <p className="note">No messages yet in this ticket thread.</p>}
        {messages.map((message) => (
          <div className="support-message" key={message.id} data-testid="support-message">
            <span className="who">{message.sender_role === "admin" ? "Halcyra Support" : "You"}</span>
            <span className="note">
              {new Date(message.created_at).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" })}
            </span>
            <div>{message.message}</div>
            {(message.attachments ?? []).map((attachment, index) => (
              <AttachmentView key={index} attachment={attachment} onPreview={onPreview} saveable />
            ))}
          </div>
        ))}
      </div>
      {adminTyping && (
        <p className="note" data-testid="support-typing">
          Halcyra Support is typing a reply...
        </p>
      )}
      {loadError && (
        <p className="error" role="alert">
          {loadError}
        </p>
      )}
      <textarea
        rows={2}
        placeholder="Type your message to support (or paste screenshot Ctrl+Alt+V)..."
        value={reply}
        onPaste={attachments.onPaste}
        onChange={(event) => onReplyChange(event.target.value)}
      />
      <AttachmentPicker state={attachments} onPreview={onPreview} />
      <div className="actions">
        <button
          type="button"
          disabled={sending || (reply.trim() === "" && attachments.attachments.length === 0)}
          onClick={() => void send()}
        >
          Send
        </button>
      </div>
    </div>
  );
}

const openSupportTickets = () => useStore.getState().setSupportTicketsOpen(true);

export function SupportDialog() {
  const open = useStore((state) => state.supportTicketsOpen);
  useSettingsView("support", openSupportTickets);
  return open ? <SupportDialogBody /> : null;
}

function SupportDialogBody() {
  const draft = useStore((state) => state.supportDraft);
  const [view, setView] = useState<View>(() =>
    draft ? { kind: "form", fromError: true } : { kind: "list" },
  );
  const [formDraft, setFormDraft] = useState<SupportDraft>(draft ?? blankDraft);
  const [tickets, setTickets] = useState<Ticket[] | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const linkCloserRef = useRef<(() => void) | null>(null);
  const close = () => {
    useStore.getState().clearSupportDraft();
    useStore.getState().setSupportTicketsOpen(false);
  };
  const reload = useCallback(async () => {
    setTickets(null);
    setTickets(await listTickets());
  }, []);

  useEffect(() => {
    void Promise.resolve().then(reload);
    if (draft) useStore.getState().clearSupportDraft();
    // The draft is read once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reload]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (preview) setPreview(null);
      else if (linkCloserRef.current) linkCloserRef.current();
      else close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const openForm = (initial: SupportDraft) => {
    setFormDraft(initial);
    setView({ kind: "form", fromError: false });
  };

  return (
    <LinkDialogCloser.Provider value={linkCloserRef}>
      <div className="halcyra-dialog-backdrop">
        <section
          className="halcyra-dialog"
          role="dialog"
          aria-label="Help and support tickets"
          data-testid="support-dialog"
        >
          <h2>Help & Support Tickets</h2>
          <p className="note">Direct engineering & support desk with instant live replies</p>
          <div className="actions">
            <button type="button" onClick={() => openForm(feedbackDraft)}>
              Share feedback
            </button>
            <button type="button" aria-label="Refresh" onClick={() => void reload()}>
              ↻
            </button>
            <button type="button" aria-label="Close" onClick={close}>
              ✕
            </button>
          </div>
          {view.kind === "list" && (
            <div data-testid="support-list">
              <h3>Your Support Conversations</h3>
              <p className="note">Track complaints, report bugs, or ask billing questions</p>
              <button type="button" onClick={() => openForm(blankDraft)}>
                New Ticket
              </button>
              {tickets === null && <p className="note">Loading support history...</p>}
              {tickets?.length === 0 && (
                <div>
                  <h4>No Tickets Opened</h4>
                  <p className="note">
                    Have an issue, audio question, or billing request? Raise a ticket and our support team
                    will assist you immediately.
                  </p>
                  <button type="button" onClick={() => openForm(blankDraft)}>
                    Raise a Ticket Now
                  </button>
                </div>
              )}
              {tickets?.map((ticket) => (
                <button
                  type="button"
                  className="support-ticket-row"
                  key={ticket.id}
                  data-testid="support-ticket-row"
                  onClick={() => setView({ kind: "ticket", ticket })}
                >
                  #{ticket.ticket_number} · {statusLabel(ticket.status)} · {categoryLabel(ticket.category)} ·{" "}
                  {ticket.subject} · {new Date(ticket.updated_at ?? ticket.created_at).toLocaleDateString()}
                </button>
              ))}
            </div>
          )}
          {view.kind === "form" && (
            <TicketForm
              initial={formDraft}
              fromError={view.fromError}
              onPreview={setPreview}
              onCancel={() => setView({ kind: "list" })}
              onCreated={(ticket) => {
                void reload();
                setView({ kind: "ticket", ticket });
              }}
            />
          )}
          {view.kind === "ticket" && (
            <>
              <button type="button" onClick={() => setView({ kind: "list" })}>
                ← All tickets
              </button>
              <TicketThread ticket={view.ticket} onPreview={setPreview} />
            </>
          )}
          {preview && (
            <div
              className="support-preview"
              role="dialog"
              aria-label="Image preview"
              onClick={() => setPreview(null)}
            >
              <img src={preview} alt="Attachment preview" />
            </div>
          )}
        </section>
      </div>
    </LinkDialogCloser.Provider>
  );
}
