// Settings of the interview action, from the environment. Without HALCYRA_DEV_LLM_URL the local
// answerer answers; with it, that OpenAI-compatible chat-completions endpoint does.

export interface InterviewSettings {
  llm_url: string;
  llm_model: string;
  llm_key: string;
  /** How long the model service may stay silent before the answer fails. */
  llm_idle_ms: number;
  /** The model takes images: a screen cue's screenshot goes along as an image part. */
  llm_images: boolean;
  /** Pace of the local answerer, one token per this many milliseconds. */
  token_ms: number;
}

function whole(raw: string | undefined, fallback: number): number {
  const value = Number(raw);
  return raw !== undefined && raw.trim() !== "" && Number.isInteger(value) && value >= 0 ? value : fallback;
}

export function loadInterviewSettings(env: NodeJS.ProcessEnv = process.env): InterviewSettings {
  return {
    llm_url: (env.HALCYRA_DEV_LLM_URL ?? "").trim(),
    llm_model: (env.HALCYRA_DEV_LLM_MODEL ?? "").trim() || "local-model",
    llm_key: env.HALCYRA_DEV_LLM_KEY ?? "",
    llm_idle_ms: whole(env.HALCYRA_DEV_LLM_IDLE_MS, 20_000),
    llm_images: ["1", "true", "yes"].includes((env.HALCYRA_DEV_LLM_IMAGES ?? "").trim().toLowerCase()),
    token_ms: whole(env.HALCYRA_DEV_ANSWER_TOKEN_MS, 15),
  };
}
