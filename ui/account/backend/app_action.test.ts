import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend, type FakeBackend } from "../../core/testing/fake_backend";
import { backendErrorText } from "./answer_body";
import { appRequestHeaders } from "./app_headers";
import { backendConfig } from "./backend_contract";

const appApi = "functions/v1/app-api";
let backend: FakeBackend;
let logouts = 0;
const countLogout = () => {
  logouts += 1;
};

async function loadAppAction() {
  vi.resetModules();
  return import("./app_action");
}

function signedIn(refresh: string | null) {
  localStorage.setItem("halcyraai.access_token", "access-1");
  if (refresh) localStorage.setItem("halcyraai.refresh_token", refresh);
  localStorage.setItem("halcyraai.expires_at", String(Math.floor(Date.now() / 1000) + 3600));
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1" }));
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  logouts = 0;
  window.addEventListener("halcyra:logout", countLogout);
  backend = installFakeBackend();
});

afterEach(() => window.removeEventListener("halcyra:logout", countLogout));

describe("appRequestHeaders", () => {
  it("sends the full header set for an ordinary action", () => {
    expect(
      appRequestHeaders({ action: "mode.list", accessToken: "tok", requestId: "req1", startTime: 1700 }),
    ).toEqual({
      Accept: "application/json",
      apikey: backendConfig.publicKey,
      "X-App-Action": "mode.list",
      "X-App-ID": backendConfig.appId,
      "X-App-Version": "6.0.0",
      "X-Client-Protocol": "1",
      "X-Request-ID": "req1",
      "X-Client-Start-Time": "1700",
      "Content-Type": "application/json",
      Authorization: "Bearer tok",
    });
  });

  it.each([
    [
      "interview accepts an event stream",
      { action: "interview" },
      "Accept",
      "text/event-stream, application/json",
    ],
    [
      "signed out uses the public key as bearer",
      { action: "auth.me" },
      "Authorization",
      `Bearer ${backendConfig.publicKey}`,
    ],
    [
      "multipart leaves the content type to the browser",
      { action: "interview", multipart: true },
      "Content-Type",
      undefined,
    ],
    ["no start time, no start header", { action: "auth.me" }, "X-Client-Start-Time", undefined],
  ])("%s", (_label, options, header, expected) => {
    expect(appRequestHeaders(options)[header]).toBe(expected);
  });

  it("makes a dashless random request id when the caller gives none", () => {
    const first = appRequestHeaders({ action: "a" })["X-Request-ID"];
    const second = appRequestHeaders({ action: "a" })["X-Request-ID"];
    expect(first).toMatch(/^[0-9a-f]{32}$/);
    expect(first).not.toBe(second);
  });
});

describe("callAppAction", () => {
  it("returns the envelope's data", async () => {
    signedIn("r1");
    backend.routes[appApi] = () => ({ status: 200, body: { ok: true, data: { modes: [] } } });
    const { callAppAction } = await loadAppAction();
    expect(await callAppAction("mode.list", {})).toEqual({ modes: [] });
    expect(backend.requests[0]!.headers.Authorization).toBe("Bearer access-1");
  });

  it("refreshes once on 401 and resends with the new token", async () => {
    signedIn("r1");
    backend.routes[appApi] = (request) => {
      if (request.headers["X-App-Action"] === "auth.refresh") {
        return { status: 200, body: { ok: true, data: { access_token: "access-2", expires_in: 3600 } } };
      }
      return request.headers.Authorization === "Bearer access-2"
        ? { status: 200, body: { ok: true, data: "done" } }
        : { status: 401, body: { error: "expired" } };
    };
    const { callAppAction } = await loadAppAction();
    expect(await callAppAction("mode.save", { name: "x" })).toBe("done");
    expect(backend.requests.map((request) => request.headers["X-App-Action"])).toEqual([
      "mode.save",
      "auth.refresh",
      "mode.save",
    ]);
  });

  it("signs the user out when the session cannot be refreshed", async () => {
    signedIn(null);
    backend.routes[appApi] = () => ({ status: 401, body: {} });
    const { callAppAction, sessionExpiredText } = await loadAppAction();
    await expect(callAppAction("mode.list", {})).rejects.toThrow(sessionExpiredText);
    expect(logouts).toBe(1);
  });

  it("keeps the session when the refresh fails for lack of network", async () => {
    signedIn("r1");
    backend.routes[appApi] = (request) => {
      if (request.headers["X-App-Action"] === "auth.refresh") throw new TypeError("Failed to fetch");
      return { status: 401, body: {} };
    };
    const { callAppAction, refreshFailedText } = await loadAppAction();
    await expect(callAppAction("mode.list", {})).rejects.toThrow(refreshFailedText);
    expect(logouts).toBe(0);
    expect(localStorage.getItem("halcyraai.refresh_token")).toBe("r1");
  });

  it.each([
    [
      "error object message",
      400,
      { error: { message: "Mode name taken", error_description: "d" } },
      "Mode name taken",
    ],
    ["error object description", 400, { error: { error_description: "Too long" } }, "Too long"],
    ["payload message", 500, { message: "Server busy", error_description: "x" }, "Server busy"],
    ["payload description", 500, { error_description: "Quota" }, "Quota"],
    ["error text", 400, { error: "Bad input" }, "Bad input"],
    ["empty texts", 400, { error: "", message: "  " }, "The request could not be completed."],
    ["no body", 502, undefined, "The request could not be completed."],
    ["a 200 carrying an error", 200, { ok: false, error: { message: "Not allowed" } }, "Not allowed"],
  ])("fails with the %s", async (_label, status, body, text) => {
    signedIn("r1");
    backend.routes[appApi] = () => ({ status, body });
    const { callAppAction } = await loadAppAction();
    await expect(callAppAction("mode.save", {})).rejects.toThrow(text);
  });
});

describe("backendErrorText", () => {
  it.each([
    [{ error: "qwen-max overloaded" }, "AI service overloaded"],
    [{ error: { message: "Groq whisper timed out" } }, "transcription service whisper timed out"],
    [{ message: "DashScope region down" }, "cloud service region down"],
    [{ error: "" }, "HalcyraAI couldn't complete that request."],
    [null, "HalcyraAI couldn't complete that request."],
  ])("%j reads as %s", (body, expected) => {
    expect(backendErrorText(body)).toBe(expected);
  });
});
