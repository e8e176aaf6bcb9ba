// Random one-time secrets (refresh tokens, sign-in codes, confirmation links)
// are stored only as their SHA-256.
import { createHash, randomBytes } from "node:crypto";

export function newSecret(): string {
  return randomBytes(32).toString("base64url");
}

export function hashSecret(secret: string): string {
  return createHash("sha256").update(secret).digest("hex");
}
