// The start steps other areas own, wired as the main overlay view wires them: the system check
// at Start (only its errors warn, and only while the session is live), the modes at start-up
// (a failure only sends HY-SRV-002) and the profile, each loaded once.
import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { cueLimits } from "../../cue/stream/stall_watch";
import { composeApp, type App } from "../app/compose";
import { MainOverlayView } from "../app/main_overlay_view";
import nativeRecorded from "../settings/testdata/native_report.json";
import serviceRecorded from "../settings/testdata/service_report.json";
import { initialState, useStore } from "../store";
import { deferred, installFakeBackend, tokenWith, type FakeBackend } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge } from "../testing/fake_bridge";

const appApi = "functions/v1/app-api";
const telemetry = "rest/v1/rpc/log_telemetry_event";
const diagnostics = `diagnostics?token=${"0".repeat(48)}`;
const profiles = (uid: string) => `rest/v1/user_profiles?user_id=eq.${uid}&select=*&limit=1`;
const serviceInfo = { state: "ready", http_port: 41477, ws_port: 44387, token: "0".repeat(48) };
const recovery = "Open Help → System check for recovery steps.";

let backend: FakeBackend;
let app: App;
let warn: MockInstance<typeof console.warn>;

function nativeWith(failedCombo: string | null): unknown {
  const report = structuredClone(nativeRecorded) as { hotkeys: { combo: string; registered: boolean }[] };
  for (const entry of report.hotkeys) if (entry.combo === failedCombo) entry.registered = false;
  return report;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: "user-1", exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1", email: "ada@example.com" }));
  // Onboarding is done, so nothing opens over the view.
  localStorage.setItem("halcyraai.guide.v3.user-1", "1");
  useStore.setState(initialState());
  app = composeApp({ cueLimits, now: () => Date.now() });
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  backend = installFakeBackend({
    [diagnostics]: () => ({ status: 200, body: serviceRecorded }),
    [telemetry]: () => ({ status: 204 }),
    [profiles("user-1")]: () => ({ status: 200, body: [{ user_id: "user-1", onboarding_completed: true }] }),
    [appApi]: () => ({ status: 200, body: { ok: true, data: { modes: [] } } }),
  });
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the system check at Start in desktop mode", () => {
  it.each<[string, string | null, string, string | null]>([
    ["a healthy machine starts without a warning", null, "Listening for a Cue", null],
    [
      "Get Cue taken by another app warns with the problem's title",
      "Ctrl+Enter",
      "Get Cue shortcuts are taken by another app",
      `Get Cue shortcuts are taken by another app. ${recovery}`,
    ],
    ["a problem that is only a warning does not warn", "Ctrl+M", "Listening for a Cue", null],
  ])("%s", async (_label, failedCombo, statusText, lastError) => {
    installFakeBridge({
      run_diagnostics: () => nativeWith(failedCombo),
      audio_service_info: () => serviceInfo,
    });
    app.session.startNow();
    await vi.waitFor(() => expect(backend.requestsTo(diagnostics)).toHaveLength(1));
    await flush();
    expect(useStore.getState()).toMatchObject({
      sessionLive: true,
      status: lastError ? "warn" : "listening",
      statusText,
      lastError,
    });
  });

  it("a check that returns after the session ended changes nothing", async () => {
    const report = deferred<unknown>();
    installFakeBridge({ run_diagnostics: () => report.promise, audio_service_info: () => serviceInfo });
    app.session.startNow();
    await app.session.endSession();
    const ended = useStore.getState().statusText;
    report.resolve(nativeWith("Ctrl+Enter"));
    await vi.waitFor(() => expect(backend.requestsTo(diagnostics)).toHaveLength(1));
    await flush();
    expect(useStore.getState()).toMatchObject({ sessionLive: false, statusText: ended, lastError: null });
  });

  it("the browser preview runs no check", async () => {
    app.session.startNow();
    await flush();
    expect(backend.requestsTo(diagnostics)).toHaveLength(0);
  });
});

describe("the modes at start-up", () => {
  it("a failed mode list keeps the local modes and only sends HY-SRV-002", async () => {
    backend.routes[appApi] = () => ({ status: 500, body: { code: "internal", message: "down" } });
    const uninstall = app.attach();
    const errors = () =>
      backend
        .requestsTo(telemetry)
        .filter((request) => (request.body as Record<string, unknown>).p_event_type === "error");
    await vi.waitFor(() => expect(errors()).toHaveLength(1), { timeout: 3000 });
    uninstall();
    expect(errors()[0]?.body).toMatchObject({ p_error_code: "HY-SRV-002", p_severity: "warn" });
    expect(useStore.getState().modes.map((mode) => mode.id)).toEqual(["default"]);
    expect(useStore.getState()).toMatchObject({ status: initialState().status, lastError: null });
    expect(
      warn.mock.calls.filter((call) => call[0] === "fetchModes failed, using local/default:"),
    ).toHaveLength(1);
  });
});

describe("the main overlay view's start-up", () => {
  it("loads the modes and the profile once each, and the active mode becomes the mode", async () => {
    backend.routes[appApi] = () => ({
      status: 200,
      body: {
        ok: true,
        data: { modes: [{ id: "0b6f3c2e-8a1d-4c7e-9f00-1234567890ab", name: "Design", is_active: true }] },
      },
    });
    render(<MainOverlayView app={app} />);
    await vi.waitFor(() => expect(useStore.getState().mode.name).toBe("Design"));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(backend.requestsTo(appApi).map((request) => request.headers["X-App-Action"])).toEqual([
      "mode.list",
    ]);
    expect(backend.requestsTo(profiles("user-1"))).toHaveLength(1);
  });

  it("a new user whose profile row does not exist sees the questionnaire", async () => {
    backend.routes[profiles("user-1")] = () => ({ status: 200, body: [] });
    const { findByRole } = render(<MainOverlayView app={app} />);
    expect(await findByRole("dialog", { name: /Welcome to HalcyraAI/ })).toBeTruthy();
  });
});
