import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refresh } from "../../account/backend/auth_session";
import { getAccessToken, setTokens } from "../../account/backend/token_store";
import { cueLimits } from "../../cue/stream/stall_watch";
import { composeApp, type App } from "../app/compose";
import { applyServiceInfo, resetAddressDiscovery } from "../audio_service/address_discovery";
import { initialState, useStore } from "../store";
import { installFakeBackend, tokenWith, type FakeBackend } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge } from "../testing/fake_bridge";
import { readLocalCopy } from "../turns/local_copy";
import { newTurn } from "../turns/turn";
import { dispatchWorkspaceAction } from "../window_events";

let app: App;
let backend: FakeBackend;
let detach: () => void;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  useStore.setState(initialState());
  installFakeBridge({});
  // The shell has announced its audio service, so the session's requests reach it.
  applyServiceInfo({ state: "ready", http_port: 41001, ws_port: 41002, token: "" });
  setTokens({ accessToken: tokenWith({ exp: Math.floor(Date.now() / 1000) + 3600 }), refreshToken: "r1" });
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1" }));
  backend = installFakeBackend({
    "functions/v1/app-api": (request) =>
      request.headers["X-App-Action"] === "auth.refresh"
        ? { status: 401, body: { ok: false, code: "refresh_token_not_found" } }
        : { status: 200, body: { ok: true, data: [] } },
    "rest/v1/interview_sessions?on_conflict=id": () => ({ status: 201 }),
  });
  app = composeApp({ cueLimits, now: () => Date.now() });
  detach = app.attach();
  app.session.startNow();
  useStore
    .getState()
    .setTurns([
      newTurn({ id: "t1", interviewerText: "Tell me about yourself.", candidateText: "", source: "mic" }),
    ]);
});

afterEach(() => {
  detach();
  resetAddressDiscovery();
  removeFakeBridge();
});

const stops = () => backend.requests.filter((request) => request.path === "session/stop");

describe("every way the sign-in ends also ends the live session", () => {
  it("a refused refresh stops capture and keeps the unsaved turns in the local copy", async () => {
    // Autosave has written the local copy.
    await vi.waitFor(() => expect(readLocalCopy("user-1")).toHaveLength(1));
    const before = stops().length;
    await refresh();
    await vi.waitFor(() => expect(useStore.getState().sessionLive).toBe(false));
    expect(stops().length).toBe(before + 1);
    expect(readLocalCopy("user-1").map((turn) => turn.id)).toEqual(["t1"]);
  });

  it("the account dialog's Sign out asks to save first, then saves and signs out", async () => {
    dispatchWorkspaceAction("signout");
    expect(useStore.getState().pendingAction).toBe("signout");
    await app.session.confirmPending(false);
    const saves = backend.requestsTo("rest/v1/interview_sessions?on_conflict=id");
    expect(saves.at(-1)?.body).toMatchObject({ status: "completed" });
    expect(useStore.getState().sessionLive).toBe(false);
    expect(getAccessToken()).toBeNull();
  });
});
