import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend } from "../core/testing/fake_backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../core/testing/fake_bridge";

let bridge: FakeBridge;

async function renderSignIn() {
  vi.resetModules();
  const { SignInView } = await import("./signin_view");
  const onSignedIn = vi.fn();
  render(<SignInView onSignedIn={onSignedIn} />);
  return onSignedIn;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  installFakeBackend();
  bridge = installFakeBridge({
    window_inner_size: () => ({ width: 1720, height: 400 }),
    window_scale_factor: () => 2,
    secure_session_load: () => null,
  });
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("opening the sign-in view", () => {
  it("fits the window to 610 logical pixels and shows it pinned on top", async () => {
    await renderSignIn();
    await waitFor(() => expect(bridge.callsOf("window_set_size")).toHaveLength(1));
    // 1720 physical pixels at scale 2 keep the current 860-pixel logical width.
    expect(bridge.callsOf("window_set_size")[0]).toEqual({ width: 860, height: 610 });
    await waitFor(() => expect(bridge.callsOf("window_set_always_on_top")).toHaveLength(2));
    const pinning = bridge.calls
      .map((call) => call.cmd)
      .filter((cmd) =>
        ["window_show", "window_set_focusable", "window_set_always_on_top", "hide_from_taskbar"].includes(
          cmd,
        ),
      );
    expect(pinning).toEqual([
      "window_show",
      "window_set_focusable",
      "window_set_always_on_top",
      "hide_from_taskbar",
      "window_set_always_on_top",
    ]);
    expect(bridge.callsOf("window_set_focusable")).toEqual([{ enabled: false }]);
  });

  it("keeps going when the window operations fail", async () => {
    for (const cmd of [
      "window_show",
      "window_set_focusable",
      "window_set_always_on_top",
      "hide_from_taskbar",
    ]) {
      bridge.handlers[cmd] = () => {
        throw new Error("no window");
      };
    }
    await renderSignIn();
    await screen.findByText("Listening when you are.");
    expect(bridge.callsOf("hide_from_taskbar")).toHaveLength(1);
  });

  it("shows the restoring text until the saved session is checked, then signs in", async () => {
    let release: (value: string | null) => void = () => {};
    bridge.handlers.secure_session_load = () => new Promise((resolve) => (release = resolve));
    localStorage.setItem("halcyraai.access_token", "a");
    localStorage.setItem("halcyraai.expires_at", String(Math.floor(Date.now() / 1000) + 3600));
    localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1" }));
    const onSignedIn = await renderSignIn();
    expect(screen.getByText("Restoring your secure sign-in…")).toBeTruthy();
    await act(async () => release(null));
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledOnce());
  });

  it("shows a failed restore with a retry on the welcome state", async () => {
    localStorage.setItem("halcyraai.access_token", "a");
    localStorage.setItem("halcyraai.refresh_token", "r");
    localStorage.setItem("halcyraai.expires_at", "1");
    installFakeBackend({
      "functions/v1/app-api": () => {
        throw new TypeError("Failed to fetch");
      },
    });
    await renderSignIn();
    await screen.findByText(/Could not restore your saved login/);
    expect(screen.getByRole("button", { name: "Retry saved sign-in" })).toBeTruthy();
  });
});

describe("the view's controls", () => {
  it("the close button closes the app", async () => {
    await renderSignIn();
    fireEvent.click(await screen.findByRole("button", { name: "Close" }));
    await waitFor(() => expect(bridge.callsOf("close_app")).toHaveLength(1));
  });

  it.each([
    ["the background starts a window drag", (view: HTMLElement) => view, 1],
    ["a button does not", () => screen.getByRole("button", { name: "Sign in with email" }), 0],
  ])("%s", async (_label, target, drags) => {
    await renderSignIn();
    await screen.findByText("Listening when you are.");
    fireEvent.mouseDown(target(document.querySelector("main.signin") as HTMLElement), { button: 0 });
    await waitFor(() => expect(bridge.callsOf("begin_window_drag")).toHaveLength(drags));
  });

  it("refuses a short password in the form without any request", async () => {
    const backend = installFakeBackend();
    await renderSignIn();
    fireEvent.click(await screen.findByRole("button", { name: "Sign in with email" }));
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "a@example.com" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "12345" } });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await screen.findByText("Enter a valid email and a password of at least 6 characters.");
    expect(backend.requests).toHaveLength(0);
  });

  it("cancelling Google sign-in stops the receiver and returns to welcome without an error", async () => {
    bridge.handlers.start_oauth_loopback = () => "http://127.0.0.1:5000/callback";
    bridge.handlers.wait_oauth_loopback = () => new Promise(() => {});
    await renderSignIn();
    fireEvent.click(await screen.findByRole("button", { name: "Continue with Google" }));
    await screen.findByText("Waiting for Google…");
    await waitFor(() => expect(bridge.callsOf("wait_oauth_loopback")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Cancel and go back" }));
    await screen.findByText("Listening when you are.");
    await waitFor(() => expect(bridge.callsOf("stop_oauth_loopback").length).toBeGreaterThanOrEqual(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a loopback timeout shows cancelled or denied on welcome", async () => {
    bridge.handlers.start_oauth_loopback = () => "http://127.0.0.1:5000/callback";
    bridge.handlers.wait_oauth_loopback = () => {
      throw new Error("Google sign-in timed out. Please try again.");
    };
    await renderSignIn();
    fireEvent.click(await screen.findByRole("button", { name: "Continue with Google" }));
    expect((await screen.findByRole("alert")).textContent).toContain(
      "Google sign-in was cancelled or denied.",
    );
    expect(screen.getByText("Listening when you are.")).toBeTruthy();
  });
});
