// Saves for one key (user and session) run strictly one after another; a failed save does not
// hold back the next one. Saves of different keys may overlap.

const tails = new Map<string, Promise<unknown>>();

export function enqueueSave<T>(key: string, run: () => Promise<T>): Promise<T> {
  const previous = tails.get(key) ?? Promise.resolve();
  const next = previous.then(run, run);
  const settled = next.then(
    () => undefined,
    () => undefined,
  );
  tails.set(key, settled);
  void settled.then(() => {
    if (tails.get(key) === settled) tails.delete(key);
  });
  return next;
}

export function saveKey(uid: string | null, sessionId: string): string {
  return `${uid ?? "guest"}:${sessionId}`;
}
