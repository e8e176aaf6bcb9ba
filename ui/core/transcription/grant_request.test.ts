import { beforeEach, describe, expect, it } from "vitest";
import { setTokens } from "../../account/backend/token_store";
import { installFakeBackend, tokenWith } from "../testing/fake_backend";
import {
  notDeployedText,
  requestSpeechGrant,
  setInterviewProxyInUse,
  unavailableText,
} from "./grant_request";

const run = { sessionId: "s-1", runId: "r-1" };
const proxy = "functions/v1/interview-proxy";
const appApi = "functions/v1/app-api";
const grantBody = { ok: true, data: { token: "temp:key", expires_in_ms: 600_000, region: "local" } };
const farExpiry = () => tokenWith({ exp: Math.floor(Date.now() / 1000) + 3600 });

beforeEach(() => {
  localStorage.clear();
  setInterviewProxyInUse(true);
  setTokens({ accessToken: farExpiry(), refreshToken: "refresh-1" });
});

describe("requestSpeechGrant", () => {
  it("posts the run to the proxy with the action header and builds the grant", async () => {
    const backend = installFakeBackend({ [proxy]: () => ({ status: 200, body: grantBody }) });
    const grant = await requestSpeechGrant("start", run);
    expect(grant).toMatchObject({ token: "temp:key", region: "local", wsUrl: "" });
    const [request] = backend.requestsTo(proxy);
    expect(request?.headers["X-App-Action"]).toBe("session.start");
    expect(request?.body).toEqual({ session_id: "s-1", run_id: "r-1" });
    await requestSpeechGrant("refresh", run);
    expect(backend.requestsTo(proxy)[1]?.headers["X-App-Action"]).toBe("speech.token");
  });

  it("refreshes the sign-in after a plain 401 and asks once more", async () => {
    let calls = 0;
    const backend = installFakeBackend({
      [proxy]: () =>
        ++calls === 1 ? { status: 401, body: { message: "JWT expired" } } : { status: 200, body: grantBody },
      [appApi]: () => ({
        status: 200,
        body: { ok: true, data: { access_token: farExpiry(), refresh_token: "refresh-2" } },
      }),
    });
    await expect(requestSpeechGrant("start", run)).resolves.toMatchObject({ token: "temp:key" });
    expect(backend.requestsTo(proxy)).toHaveLength(2);
    expect(backend.requestsTo(appApi)[0]?.headers["X-App-Action"]).toBe("auth.refresh");
  });

  it.each([
    [
      "the proxy's own expired-session answer, without a retry",
      {
        status: 401,
        body: { ok: false, error: "Unauthorized", code: "session_expired", message: "Session expired" },
      },
      { message: "Session expired", status: 401, code: "session_expired", fatal: false },
      1,
    ],
    [
      "a disabled account",
      { status: 403, body: { ok: false, code: "account_disabled", message: "Account disabled" } },
      { message: "Account disabled", status: 403, code: "account_disabled", fatal: true },
      1,
    ],
    [
      "an answer without a token",
      { status: 200, body: { ok: true, data: { expires_in_ms: 1000 } } },
      { message: unavailableText, status: 200, fatal: false },
      1,
    ],
    [
      "a server failure",
      { status: 503, body: { ok: false, code: "upstream", message: "Try later" } },
      { message: "Try later", status: 503, code: "upstream", fatal: false },
      1,
    ],
  ])("fails on %s", async (_, answer, failure, requests) => {
    const backend = installFakeBackend({ [proxy]: () => answer, [appApi]: () => ({ status: 500 }) });
    await expect(requestSpeechGrant("start", run)).rejects.toMatchObject(failure);
    expect(backend.requestsTo(proxy)).toHaveLength(requests);
  });

  it("reports a network failure as a retryable error", async () => {
    installFakeBackend({
      [proxy]: () => {
        throw new TypeError("Failed to fetch");
      },
    });
    await expect(requestSpeechGrant("start", run)).rejects.toMatchObject({
      message: "Failed to fetch",
      fatal: false,
    });
  });

  it("refuses without asking when the interview proxy is not in use", async () => {
    const backend = installFakeBackend({});
    setInterviewProxyInUse(false);
    await expect(requestSpeechGrant("start", run)).rejects.toMatchObject({
      message: notDeployedText,
      status: 404,
      fatal: false,
    });
    expect(backend.requests).toHaveLength(0);
  });
});
