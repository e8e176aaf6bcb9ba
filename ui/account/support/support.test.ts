import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend, tokenWith, type FakeBackend } from "../../core/testing/fake_backend";
import { scaledSize } from "./image_attachment";
import { sendSessionFeedback } from "./session_feedback";
import { createTicket, listTicketMessages, markTicketRead, rpcCall, unreadSupportCount } from "./support_api";
import { linkView, withMessage, type TicketMessage } from "./support_records";

let backend: FakeBackend;
const token = tokenWith({ sub: "u1", exp: Math.floor(Date.now() / 1000) + 3600 });

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("halcyraai.access_token", token);
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1", email: "u1@example.com" }));
  backend = installFakeBackend();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

describe("support procedures", () => {
  it("creates a ticket with trimmed text and the defaults, as the user", async () => {
    backend.routes["rest/v1/rpc/user_create_ticket"] = () => ({
      status: 200,
      body: { ok: true, ticket_id: "t1", ticket_number: 7 },
    });
    expect(await createTicket({ subject: "  Audio lag ", message: " it lags " })).toEqual({
      ok: true,
      ticket_id: "t1",
      ticket_number: 7,
    });
    const request = backend.requests[0];
    expect(request?.body).toEqual({
      p_subject: "Audio lag",
      p_message: "it lags",
      p_category: "general",
      p_priority: "medium",
      p_attachments: [],
    });
    expect(request?.headers.Authorization).toBe(`Bearer ${token}`);
  });

  it.each([
    [{ message: "permission denied" }, "RPC ticket_send_message (403): permission denied"],
    [{ error: "bad" }, "RPC ticket_send_message (403): bad"],
    [{ hint: "x" }, 'RPC ticket_send_message (403): {"hint":"x"}'],
  ])("a refused procedure raises its detail: %j", async (body, text) => {
    backend.routes["rest/v1/rpc/ticket_send_message"] = () => ({ status: 403, body });
    await expect(rpcCall("ticket_send_message", {})).rejects.toThrow(text);
  });

  it("counts unread replies, 0 on anything but a number; marking read failures only log", async () => {
    backend.routes["rest/v1/rpc/get_unread_support_count"] = () => ({ status: 200, body: 3 });
    expect(await unreadSupportCount()).toBe(3);
    backend.routes["rest/v1/rpc/get_unread_support_count"] = () => ({ status: 200, body: { count: 3 } });
    expect(await unreadSupportCount()).toBe(0);
    backend.routes["rest/v1/rpc/mark_ticket_messages_read"] = () => ({ status: 500, body: {} });
    await markTicketRead("t1");
    expect(console.warn).toHaveBeenCalledWith("Failed to mark ticket messages read:", expect.any(Error));
    expect(backend.requestsTo("rest/v1/rpc/mark_ticket_messages_read")[0]?.body).toEqual({
      p_ticket_id: "t1",
      p_role: "user",
    });
  });

  it("refuses a failed message list with its own text", async () => {
    await expect(listTicketMessages("t1")).rejects.toThrow("Failed to fetch ticket messages");
  });
});

describe("support records", () => {
  it("keeps a message that arrives twice once", () => {
    const message = {
      id: "m1",
      ticket_id: "t1",
      sender_role: "admin",
      message: "hi",
      attachments: null,
      created_at: "",
    } as TicketMessage;
    expect(withMessage(withMessage([], message), message)).toHaveLength(1);
  });

  it.each([
    ["https://www.youtube.com/watch?v=abc", "service"],
    ["https://youtu.be/abc", "service"],
    ["https://vimeo.com/123", "service"],
    ["https://www.loom.com/share/xyz", "service"],
    ["https://cdn.example.com/clip.mp4?sig=1", "video"],
    ["https://drive.google.com/file/d/1", "link"],
    ["javascript:alert(1)", "link"],
  ])("shows %s as a %s", (url, kind) => {
    expect(linkView(url).kind).toBe(kind);
  });

  it("scales a 4000 x 3000 image to 1200 x 900 and leaves small ones alone", () => {
    expect(scaledSize(4000, 3000)).toEqual({ width: 1200, height: 900 });
    expect(scaledSize(800, 600)).toEqual({ width: 800, height: 600 });
  });
});

describe("session feedback", () => {
  const ratings = [5, 4, 3, 4, 5];

  it("stores the survey, and a duplicate (409, 23505) counts as sent", async () => {
    backend.routes["rest/v1/session_feedback"] = () => ({ status: 201 });
    expect(await sendSessionFeedback("s1", ratings, "Great")).toEqual({ ok: true });
    expect(backend.requests[0]?.body).toEqual({
      user_id: "u1",
      session_id: "s1",
      comment: "Great",
      transcription_rating: 5,
      speed_rating: 4,
      relevance_rating: 3,
      personalization_rating: 4,
      overall_rating: 5,
    });
    expect(backend.requests[0]?.headers.Prefer).toBe("return=minimal");
    backend.routes["rest/v1/session_feedback"] = () => ({ status: 409, body: { code: "23505" } });
    expect(await sendSessionFeedback("s1", ratings, "")).toEqual({ ok: true });
    backend.routes["rest/v1/session_feedback"] = () => ({ status: 409, body: { code: "23503" } });
    expect(await sendSessionFeedback("s1", ratings, "")).toEqual({
      ok: false,
      error: "We couldn't send your feedback. Your answers are still here; please try again.",
    });
  });

  it.each([
    [[5, null, 3, 4, 5], "s1", "Please rate each area, or skip this survey."],
    [ratings, null, "The saved session could not be found. Please try again."],
    [[5, 4, 3, 4, 9], "s1", "Please rate all five areas."],
  ])("refuses %j for session %s without a request", async (given, session, error) => {
    expect(await sendSessionFeedback(session, given, "")).toEqual({ ok: false, error });
    expect(backend.requests).toHaveLength(0);
  });
});
