// A scripted fetch for tests: each route answers with a status and JSON body, and every
// request is recorded with its parsed body and headers.
import { vi } from "vitest";

export interface RecordedRequest {
  url: string;
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  // Whether the page asked for the request to outlive it (browsers refuse such bodies over 64 KiB).
  keepalive: boolean;
}

export type Route = (
  request: RecordedRequest,
) => { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>;

export interface FakeBackend {
  requests: RecordedRequest[];
  routes: Record<string, Route>;
  requestsTo: (path: string) => RecordedRequest[];
}

function pathOf(url: string): string {
  const parsed = new URL(url);
  return parsed.pathname.replace(/^\/+/, "") + parsed.search;
}

export function installFakeBackend(routes: Record<string, Route> = {}): FakeBackend {
  const backend: FakeBackend = {
    requests: [],
    routes: { ...routes },
    requestsTo: (path) => backend.requests.filter((request) => request.path === path),
  };
  const fakeFetch = async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const headers = Object.fromEntries(Object.entries((init.headers ?? {}) as Record<string, string>));
    const raw = typeof init.body === "string" ? init.body : null;
    const request: RecordedRequest = {
      url,
      path: pathOf(url),
      method: init.method ?? "GET",
      headers,
      body: raw === null ? null : (JSON.parse(raw) as unknown),
      keepalive: init.keepalive === true,
    };
    backend.requests.push(request);
    const route = backend.routes[request.path];
    if (!route) return new Response(JSON.stringify({ message: "not found" }), { status: 404 });
    const answer = await route(request);
    return new Response(answer.body === undefined ? "" : JSON.stringify(answer.body), {
      status: answer.status,
    });
  };
  vi.stubGlobal("fetch", fakeFetch);
  return backend;
}

// A token whose payload carries the given claims; the signature is not checked by the UI.
export function tokenWith(claims: Record<string, unknown>): string {
  const encode = (value: unknown) => {
    const bytes = new TextEncoder().encode(JSON.stringify(value));
    return btoa(String.fromCharCode(...bytes))
      .replace(/\+/g, "-")
      .replace(/\//g, "_")
      .replace(/=+$/, "");
  };
  return `${encode({ alg: "HS256", typ: "JWT" })}.${encode(claims)}.c2lnbmF0dXJl`;
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
