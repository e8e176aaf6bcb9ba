// Where the stand-in may send a browser back to after sign-in or e-mail
// confirmation: the app's own origin or a loopback address (the shell's
// one-shot receiver, a development server). Anything else could hand a
// sign-in code to a stranger.
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

export function isAllowedRedirect(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.username !== "" || url.password !== "") return false;
  if (url.protocol === "halcyra:") return url.host === "app";
  return url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname);
}

/** Adds query parameters to a redirect address, keeping the ones it has. */
export function withQuery(address: string, params: Record<string, string>): string {
  const url = new URL(address);
  for (const [name, value] of Object.entries(params)) url.searchParams.set(name, value);
  return url.toString();
}

/** Puts values in the fragment, where the implicit flow returns tokens. */
export function withFragment(address: string, params: Record<string, string>): string {
  const url = new URL(address);
  url.hash = new URLSearchParams(params).toString();
  return url.toString();
}
