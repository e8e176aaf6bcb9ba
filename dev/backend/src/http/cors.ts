import type { Reply } from "./reply.ts";

// Browsers may call the stand-in only from the app's own origins: the
// embedded bundle's scheme and loopback development servers.
const APP_ORIGINS = [/^halcyra:\/\/app$/, /^http:\/\/127\.0\.0\.1(:\d{1,5})?$/, /^http:\/\/localhost(:\d{1,5})?$/];

export function isAllowedOrigin(origin: string): boolean {
  return APP_ORIGINS.some((pattern) => pattern.test(origin));
}

const ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const EXPOSED_HEADERS = "x-context-ref, content-range, x-request-id";

/** Headers added to every answer to an allowed origin. */
export function corsHeaders(origin: string | undefined): Record<string, string> {
  if (origin === undefined || !isAllowedOrigin(origin)) return {};
  return {
    "access-control-allow-origin": origin,
    "access-control-expose-headers": EXPOSED_HEADERS,
    vary: "Origin",
  };
}

/** The answer to an OPTIONS request: allowed origins get the grant, others a refusal. */
export function preflight(origin: string | undefined, requested_headers: string | undefined): Reply {
  if (origin === undefined) return { status: 204, headers: { allow: ALLOWED_METHODS } };
  if (!isAllowedOrigin(origin)) {
    return { status: 403, headers: { vary: "Origin" }, text: "Origin not allowed" };
  }
  return {
    status: 204,
    headers: {
      ...corsHeaders(origin),
      "access-control-allow-methods": ALLOWED_METHODS,
      "access-control-allow-headers":
        requested_headers ?? "authorization, apikey, content-type, x-client-info, x-app-action",
      "access-control-max-age": "600",
    },
  };
}
