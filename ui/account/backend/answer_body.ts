// Reading backend answers: the app-action envelope and the texts of failures.

export type Json = Record<string, unknown>;

export function asRecord(value: unknown): Json | null {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Json) : null;
}

export async function readBody(response: Response): Promise<unknown> {
  try {
    const text = await response.text();
    return text === "" ? null : (JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

// `data` when the envelope says ok, else the body itself.
export function envelopePayload(body: unknown): unknown {
  const record = asRecord(body);
  return record && record.ok === true ? record.data : body;
}

function text(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

// First non-empty text among the named fields; `error.message` reads the message of an error object.
export function firstText(body: unknown, fields: string[]): string | null {
  const record = asRecord(body);
  if (!record) return null;
  const errorObject = asRecord(record.error);
  for (const field of fields) {
    const found =
      field === "error.message"
        ? text(errorObject?.message)
        : field === "error.error_description"
          ? text(errorObject?.error_description)
          : text(record[field]);
    if (found) return found;
  }
  return null;
}

export function errorCode(body: unknown): string | null {
  const record = asRecord(body);
  if (!record) return null;
  return text(record.code) ?? text(asRecord(record.error)?.code);
}

const providerNames: [RegExp, string][] = [
  [/\bqwen\S*/gi, "AI service"],
  [/\bgroq\S*/gi, "transcription service"],
  [/\bdashscope\S*/gi, "cloud service"],
];

// The text shown for a failed backend answer, with upstream provider names replaced.
export function backendErrorText(
  body: unknown,
  fallback = "HalcyraAI couldn't complete that request.",
): string {
  const found = firstText(body, ["error", "error.message", "error.error_description", "message"]) ?? fallback;
  return providerNames.reduce((current, [pattern, name]) => current.replace(pattern, name), found);
}
