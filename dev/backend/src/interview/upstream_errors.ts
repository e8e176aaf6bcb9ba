// What an OpenAI-compatible service's error says, as the failure the user sees: the service's
// own message with its status, under the code that fits the status.
import { AnswererError } from "./answerer.ts";

const MESSAGE_LIMIT = 300;

// The message of an error body: OpenAI's {error: {message}}, {error: "..."}, {message} or
// FastAPI's {detail}; else the text itself.
export function errorMessageOf(body: string): string {
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    return body.trim();
  }
  const record = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const error = record.error;
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as Record<string, unknown>).message === "string") {
    return (error as Record<string, string>).message!;
  }
  if (typeof record.message === "string") return record.message;
  if (typeof record.detail === "string") return record.detail;
  if (record.detail !== undefined) return JSON.stringify(record.detail);
  return body.trim();
}

// The key must not come back to the user through a service that echoes it.
function shown(message: string, key: string): string {
  const clean = (key ? message.split(key).join("***") : message).replace(/\s+/g, " ").trim();
  return clean.length > MESSAGE_LIMIT ? `${clean.slice(0, MESSAGE_LIMIT - 1)}…` : clean;
}

export function statusFailure(status: number, body: string, key: string): AnswererError {
  const said = shown(errorMessageOf(body), key);
  const detail = said ? `: ${said}` : ".";
  if (status === 401 || status === 403) {
    return new AnswererError("model_key_refused", `The AI service refused the backend's API key (status ${status})${detail}`);
  }
  if (status === 429) return new AnswererError("rate_limited", `Too many requests to the AI service (status ${status})${detail}`);
  if (status === 408 || status === 504) return new AnswererError("timeout", `The AI service took too long to answer (status ${status})${detail}`);
  if (status >= 400 && status < 500) {
    return new AnswererError("invalid_request", `The AI service could not take the request (status ${status})${detail}`);
  }
  return new AnswererError("service_unavailable", `The AI service is temporarily unavailable (status ${status})${detail}`);
}

// An error event inside the stream ({"error": {...}} in a data line): the answer ends with it.
export function streamFailure(error: unknown, key: string): AnswererError {
  const record = (error && typeof error === "object" ? error : {}) as Record<string, unknown>;
  const message = typeof error === "string" ? error : typeof record.message === "string" ? record.message : JSON.stringify(error);
  const status = Number(record.code ?? record.status);
  const said = shown(message, key);
  if (status === 429) return new AnswererError("rate_limited", `Too many requests to the AI service: ${said}`);
  return new AnswererError("service_unavailable", `The AI service failed while answering: ${said}`);
}
