// The local copy of the turn list in browser storage, per signed-in user (or the guest key).
import { readJson, removeKey, userKey, writeString } from "../platform/storage";
import { turnsFrom, type Turn } from "./turn";

export const localCopyLimit = 400_000;

export function localTurnsKey(uid: string | null): string {
  return userKey("turns", uid);
}

// Screenshots stay on screen only: neither the local copy nor the account keeps them.
export function withoutScreenshots(turns: readonly Turn[]): Turn[] {
  return turns.map((turn) => {
    const copy: Turn = { ...turn };
    delete copy.screenshotUrl;
    return copy;
  });
}

/**
 * The stored text: screenshots are left out, the oldest turns are dropped until the JSON fits,
 * and a single turn that is still too long leaves an empty list.
 */
export function serialiseForStorage(turns: readonly Turn[], limit = localCopyLimit): string {
  const kept = withoutScreenshots(turns);
  let text = JSON.stringify(kept);
  while (text.length > limit && kept.length > 1) {
    kept.shift();
    text = JSON.stringify(kept);
  }
  return text.length > limit ? "[]" : text;
}

export function writeLocalCopy(turns: readonly Turn[], uid: string | null): void {
  writeString(localTurnsKey(uid), serialiseForStorage(turns));
}

/** A corrupt copy reads as no turns. */
export function readLocalCopy(uid: string | null): Turn[] {
  return turnsFrom(readJson(localTurnsKey(uid)));
}

export function removeLocalCopy(uid: string | null): void {
  removeKey(localTurnsKey(uid));
}
