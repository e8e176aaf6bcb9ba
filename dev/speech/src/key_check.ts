// A stream may use the configured test key or a temporary key the backend
// stand-in issued (signed with the shared secret, not expired).
import { timingSafeEqual } from "node:crypto";
import { verifyTemporaryKey } from "./temporary_key.ts";

export const BAD_KEY_MESSAGE = "Incorrect API key provided. You can get an API key at https://console.soniox.com";

export function isAcceptedKey(key: string | undefined, test_key: string, secret: string): boolean {
  if (key === undefined || key === "") return false;
  const given = Buffer.from(key);
  const expected = Buffer.from(test_key);
  if (given.length === expected.length && timingSafeEqual(given, expected)) return true;
  return verifyTemporaryKey(key, secret).ok;
}
