// Reading a token's expiry from its `exp` claim without verifying it (the backend verifies).

function decodeBase64Url(part: string): string {
  const base64 = part.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

// Seconds since the epoch, or 0 (unknown) when the token is not three parts or does not decode.
export function expiryFromToken(token: string | null | undefined): number {
  if (!token) return 0;
  const parts = token.split(".");
  if (parts.length !== 3 || !parts[1]) return 0;
  try {
    const claims = JSON.parse(decodeBase64Url(parts[1])) as unknown;
    if (claims && typeof claims === "object") {
      const exp = (claims as { exp?: unknown }).exp;
      if (typeof exp === "number" && Number.isFinite(exp) && exp > 0) return Math.floor(exp);
    }
  } catch {
    return 0;
  }
  return 0;
}
