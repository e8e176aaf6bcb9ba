// The provider's temporary-key API: POST /v1/auth/temporary-api-key with the
// long-lived key as bearer authorization and {usage_type, expires_in_seconds},
// answered 201 {api_key, expires_at}. Here the long-lived key is the test key
// and the temporary keys are the ones the stream endpoint verifies.
import { randomUUID, timingSafeEqual } from "node:crypto";
import { signTemporaryKey } from "./temporary_key.ts";

export const TEMPORARY_KEY_PATH = "/v1/auth/temporary-api-key";
const MAX_LIFETIME_SECONDS = 3600;

export interface ApiAnswer {
  status: number;
  body: Record<string, unknown>;
}

function refusal(status: number, error_type: string, message: string, validation_errors: { loc: string[]; msg: string }[] = []): ApiAnswer {
  return { status, body: { status_code: status, error_type, message, validation_errors, request_id: randomUUID() } };
}

function sameKey(given: string, expected: string): boolean {
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

export function createTemporaryKey(
  authorization: string | undefined,
  body: string,
  options: { test_key: string; speech_secret: string },
  now_ms: number = Date.now(),
): ApiAnswer {
  const key = authorization?.match(/^Bearer\s+(\S+)\s*$/i)?.[1];
  if (!key || !sameKey(key, options.test_key)) return refusal(401, "unauthenticated", "Invalid API key.");
  let request: unknown;
  try {
    request = JSON.parse(body);
  } catch {
    return refusal(400, "invalid_request", "The request body is not valid JSON.");
  }
  if (typeof request !== "object" || request === null || Array.isArray(request)) {
    return refusal(400, "invalid_request", "The request body must be a JSON object.");
  }
  const fields = request as Record<string, unknown>;
  const problems: { loc: string[]; msg: string }[] = [];
  if (fields.usage_type !== "transcribe_websocket") {
    problems.push({ loc: ["body", "usage_type"], msg: "Input should be 'transcribe_websocket'" });
  }
  const lifetime = fields.expires_in_seconds;
  if (typeof lifetime !== "number" || !Number.isInteger(lifetime) || lifetime < 1 || lifetime > MAX_LIFETIME_SECONDS) {
    problems.push({ loc: ["body", "expires_in_seconds"], msg: `Input should be a whole number from 1 to ${MAX_LIFETIME_SECONDS}` });
  }
  if (fields.client_reference_id !== undefined && (typeof fields.client_reference_id !== "string" || fields.client_reference_id.length > 256)) {
    problems.push({ loc: ["body", "client_reference_id"], msg: "Input should be a text of at most 256 characters" });
  }
  if (problems.length > 0) return refusal(400, "invalid_request", "Invalid request.", problems);
  const now_seconds = Math.floor(now_ms / 1000);
  const seconds = lifetime as number;
  return {
    status: 201,
    body: {
      api_key: signTemporaryKey("temporary-api-key", seconds, options.speech_secret, now_seconds),
      expires_at: new Date((now_seconds + seconds) * 1000).toISOString(),
    },
  };
}
