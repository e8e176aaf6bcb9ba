import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../testing/fake_bridge";

// The main overlay's support badge listens on a realtime channel; no socket in these tests.
vi.mock("../../account/support/realtime_client", () => ({
  openMessageChannel: async () => ({ sendTyping: () => undefined, close: () => undefined }),
}));

let bridge: FakeBridge;

async function renderRoot() {
  vi.resetModules();
  const { RootView } = await import("./root_view");
  const { composeApp } = await import("./compose");
  const { cueLimits } = await import("../../cue/stream/stall_watch");
  render(<RootView app={composeApp({ cueLimits, now: () => Date.now() })} />);
}

function storeLiveSession() {
  localStorage.setItem("halcyraai.access_token", "a");
  localStorage.setItem("halcyraai.expires_at", String(Math.floor(Date.now() / 1000) + 3600));
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1", email: "u1@example.com" }));
}

beforeEach(() => {
  localStorage.clear();
  installFakeBackend({ "auth/v1/logout": () => ({ status: 204 }) });
  bridge = installFakeBridge({
    window_inner_size: () => ({ width: 860, height: 610 }),
    window_scale_factor: () => 1,
    // The secure store holds the session in desktop mode; page storage holds none.
    secure_session_load: () => null,
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeBridge();
});

describe("close requests", () => {
  it("before sign-in close the app at once", async () => {
    await renderRoot();
    await screen.findByText("Listening when you are.");
    act(() => bridge.emit("halcyra-close-requested", null));
    await waitFor(() => expect(bridge.callsOf("close_app")).toHaveLength(1));
  });

  it("after sign-in go through the workspace action close", async () => {
    storeLiveSession();
    await renderRoot();
    await waitFor(() => expect(document.querySelector('[data-view="main"]')).not.toBeNull());
    const actions: unknown[] = [];
    const listener = (event: Event) => actions.push((event as CustomEvent).detail);
    window.addEventListener("halcyra:workspace-action", listener);
    act(() => bridge.emit("halcyra-close-requested", null));
    window.removeEventListener("halcyra:workspace-action", listener);
    expect(actions).toEqual(["close"]);
  });
});

describe("logout", () => {
  it("halcyra:logout returns to the sign-in view", async () => {
    storeLiveSession();
    await renderRoot();
    await waitFor(() => expect(document.querySelector('[data-view="main"]')).not.toBeNull());
    act(() => {
      window.dispatchEvent(new CustomEvent("halcyra:logout"));
    });
    await screen.findByText("Restoring your secure sign-in…");
  });
});

describe("reveal overlay", () => {
  function prefersReducedMotion(reduced: boolean) {
    window.matchMedia = ((query: string) => ({
      matches: reduced && query.includes("reduce"),
    })) as typeof window.matchMedia;
  }

  async function advance(ms: number) {
    await act(async () => vi.advanceTimersByTime(ms));
  }

  it("holds the brand for 520 ms, fades for 420 ms, then removes it", async () => {
    vi.useFakeTimers();
    prefersReducedMotion(false);
    const { RevealOverlay } = await import("./reveal_overlay");
    render(<RevealOverlay />);
    await advance(515);
    expect(screen.getByTestId("reveal").classList.contains("fading")).toBe(false);
    await advance(10);
    expect(screen.getByTestId("reveal").classList.contains("fading")).toBe(true);
    await advance(410);
    expect(screen.queryByTestId("reveal")).not.toBeNull();
    await advance(20);
    expect(screen.queryByTestId("reveal")).toBeNull();
    vi.useRealTimers();
  });

  it("with reduced motion fades at once and is gone after 50 ms", async () => {
    vi.useFakeTimers();
    prefersReducedMotion(true);
    const { RevealOverlay } = await import("./reveal_overlay");
    render(<RevealOverlay />);
    expect(screen.getByTestId("reveal").classList.contains("fading")).toBe(true);
    await advance(45);
    expect(screen.queryByTestId("reveal")).not.toBeNull();
    await advance(10);
    expect(screen.queryByTestId("reveal")).toBeNull();
    vi.useRealTimers();
  });
});
