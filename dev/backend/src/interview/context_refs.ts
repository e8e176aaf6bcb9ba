// The large, slowly changing part of a cue request (tools, prompt, profile), kept per user under
// its fingerprint so that later requests may send only the fingerprint. Memory only, bounded:
// losing it is what the 409 "context_missing" answer is for.
import { createHash } from "node:crypto";

export interface CueContext {
  context_tools: string;
  mode_prompt: string;
  candidate_profile: string;
}

export function fingerprintOf(context: CueContext): string {
  return createHash("sha256")
    .update(`${context.context_tools}\u0000${context.mode_prompt}\u0000${context.candidate_profile}`, "utf8")
    .digest("hex");
}

export class ContextRefs {
  private readonly entries = new Map<string, CueContext>();
  constructor(private readonly limit = 256) {}

  remember(userId: string, context: CueContext): string {
    const fingerprint = fingerprintOf(context);
    const key = `${userId}:${fingerprint}`;
    this.entries.delete(key);
    this.entries.set(key, context);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
    return fingerprint;
  }

  find(userId: string, fingerprint: string): CueContext | null {
    return this.entries.get(`${userId}:${fingerprint.toLowerCase()}`) ?? null;
  }

  forget(): void {
    this.entries.clear();
  }
}
