// The first message of a stream: the configuration, checked as the provider
// checks it. Only the raw format the stand-in can decode is accepted.
export interface StartRequest {
  api_key: string | undefined;
  model: string;
  sample_rate: number;
  num_channels: number;
  language_hints: string[];
  enable_endpoint_detection: boolean;
  max_endpoint_delay_ms: number | undefined;
}

export class StreamError extends Error {
  constructor(
    readonly error_code: number,
    readonly error_type: string,
    message: string,
  ) {
    super(message);
  }
}

const invalid = (message: string) => new StreamError(400, "invalid_request", message);

export function parseStartRequest(text: string): StartRequest {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw invalid("Start request is not valid JSON.");
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw invalid("Start request must be a JSON object.");
  const v = value as Record<string, unknown>;
  if (v.api_key !== undefined && typeof v.api_key !== "string") throw invalid("api_key must be a string.");
  if (typeof v.model !== "string" || !v.model.startsWith("stt-rt")) {
    throw new StreamError(400, "model_not_available", "Invalid model specified.");
  }
  if (v.audio_format !== "pcm_s16le") {
    throw invalid(`Unsupported audio_format ${JSON.stringify(v.audio_format ?? null)}: this local speech service decodes pcm_s16le only.`);
  }
  if (!Number.isInteger(v.sample_rate) || (v.sample_rate as number) < 8000 || (v.sample_rate as number) > 96000) {
    throw invalid("sample_rate must be a whole number of Hz from 8000 to 96000 for audio_format pcm_s16le.");
  }
  if (v.num_channels !== 1 && v.num_channels !== 2) throw invalid("num_channels must be 1 or 2 for audio_format pcm_s16le.");
  const hints = v.language_hints ?? [];
  if (!Array.isArray(hints) || !hints.every((hint) => typeof hint === "string")) {
    throw invalid("language_hints must be a list of language codes.");
  }
  if (v.enable_endpoint_detection !== undefined && typeof v.enable_endpoint_detection !== "boolean") {
    throw invalid("enable_endpoint_detection must be true or false.");
  }
  const delay = v.max_endpoint_delay_ms;
  if (delay !== undefined && (typeof delay !== "number" || !Number.isFinite(delay))) {
    throw invalid("max_endpoint_delay_ms must be a number.");
  }
  return {
    api_key: v.api_key as string | undefined,
    model: v.model,
    sample_rate: v.sample_rate as number,
    num_channels: v.num_channels,
    language_hints: hints as string[],
    enable_endpoint_detection: v.enable_endpoint_detection === true,
    max_endpoint_delay_ms: delay as number | undefined,
  };
}
