// The live ticket thread with the realtime channel replaced by a scripted one.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useStore } from "../../core/store";
import { installFakeBackend, tokenWith, type FakeBackend } from "../../core/testing/fake_backend";
import type { ChannelHandlers } from "./realtime_client";

const channels = new Map<string, ChannelHandlers>();
const typingSent: boolean[] = [];
vi.mock("./realtime_client", () => ({
  openMessageChannel: async (name: string, handlers: ChannelHandlers) => {
    channels.set(name, handlers);
    return { sendTyping: (on: boolean) => typingSent.push(on), close: () => channels.delete(name) };
  },
}));

const { SupportDialog } = await import("./support_dialog");

const ticket = {
  id: "t1",
  ticket_number: 4,
  user_id: "u1",
  subject: "Captions lag",
  category: "technical",
  status: "in_progress",
  priority: "high",
  created_at: "2026-12-01T10:00:00Z",
};
const adminReply = {
  id: "m2",
  ticket_id: "t1",
  sender_role: "admin",
  message: "Looking into it",
  attachments: null,
  created_at: "2026-12-01T10:05:00Z",
};
let backend: FakeBackend;

beforeEach(() => {
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: "u1", exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1" }));
  backend = installFakeBackend({
    "rest/v1/support_tickets?user_id=eq.u1&select=*&order=created_at.desc": () => ({
      status: 200,
      body: [ticket],
    }),
    "rest/v1/ticket_messages?ticket_id=eq.t1&select=*&order=created_at.asc": () => ({
      status: 200,
      body: [],
    }),
    "rest/v1/rpc/mark_ticket_messages_read": () => ({ status: 200, body: null }),
    "rest/v1/rpc/ticket_send_message": () => ({ status: 200, body: { ok: true } }),
  });
  useStore.getState().setUnreadSupportCount(2);
  useStore.getState().setSupportTicketsOpen(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  channels.clear();
});

const marked = () => backend.requestsTo("rest/v1/rpc/mark_ticket_messages_read").length;

describe("a live ticket thread", () => {
  it("shows an admin reply once, marks it read, and shows and clears the typing line", async () => {
    render(<SupportDialog />);
    fireEvent.click(await screen.findByText(/Captions lag/));
    await screen.findByText("No messages yet in this ticket thread.");
    expect(screen.getByText(/Investigating/)).toBeTruthy();
    expect(useStore.getState().unreadSupportCount).toBe(0);
    const room = channels.get("ticket-room:t1");
    expect(room).toBeDefined();
    const before = marked();

    vi.useFakeTimers();
    act(() => {
      room?.onInsert(adminReply);
      room?.onInsert(adminReply);
    });
    expect(screen.getAllByTestId("support-message")).toHaveLength(1);
    expect(screen.getByText("Halcyra Support")).toBeTruthy();
    expect(marked()).toBeGreaterThan(before);

    act(() => room?.onTyping?.({ senderRole: "admin", isTyping: true }));
    expect(screen.getByText("Halcyra Support is typing a reply...")).toBeTruthy();
    act(() => room?.onTyping?.({ senderRole: "admin", isTyping: false }));
    expect(screen.queryByText("Halcyra Support is typing a reply...")).toBeNull();
    act(() => room?.onTyping?.({ senderRole: "admin", isTyping: true }));
    act(() => vi.advanceTimersByTime(3100));
    expect(screen.queryByText("Halcyra Support is typing a reply...")).toBeNull();
  });

  it("tells support the user is typing, then sends and says typing stopped", async () => {
    render(<SupportDialog />);
    fireEvent.click(await screen.findByText(/Captions lag/));
    const input = await screen.findByPlaceholderText(/Type your message to support/);
    const send = screen.getByRole("button", { name: "Send" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.change(input, { target: { value: "Still happening" } });
    fireEvent.change(input, { target: { value: "Still happening today" } });
    expect(typingSent).toEqual([true]);
    await act(async () => fireEvent.click(send));
    expect(typingSent).toEqual([true, false]);
    expect(backend.requestsTo("rest/v1/rpc/ticket_send_message")[0]?.body).toEqual({
      p_ticket_id: "t1",
      p_message: "Still happening today",
      p_attachments: [],
    });
  });
});

describe("Escape", () => {
  it("closes the video-link dialog first, then the support dialog", async () => {
    render(<SupportDialog />);
    fireEvent.click(await screen.findByText("New Ticket"));
    fireEvent.click(screen.getByText("Add Video Link"));
    expect(screen.getByTestId("video-link-dialog")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("video-link-dialog")).toBeNull();
    expect(screen.getByTestId("support-dialog")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("support-dialog")).toBeNull();
  });
});
