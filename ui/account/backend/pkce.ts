// Proof key for the authorization-code flow: a 43-character verifier and its S256 challenge.
import { authPaths, backendConfig, backendUrl } from "./backend_contract";

export interface PkcePair {
  verifier: string;
  challenge: string;
  method: "S256";
}

export function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export async function challengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

export async function createPkcePair(): Promise<PkcePair> {
  const verifier = base64Url(crypto.getRandomValues(new Uint8Array(32)));
  return { verifier, challenge: await challengeFor(verifier), method: "S256" };
}

// A fresh nonce for one sign-in attempt: the shell's receiver takes a result only when the
// browser brings this value back in the redirect address.
export function createSignInState(): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(32)));
}

// The redirect address with the attempt's state in its query; the identity provider keeps it
// when it adds the code.
export function redirectWithState(redirect: string, state: string): string {
  const url = new URL(redirect);
  url.searchParams.set("state", state);
  return url.toString();
}

export function authorizationAddress(redirectTo: string, challenge: string): string {
  const query = new URLSearchParams({
    provider: "google",
    redirect_to: redirectTo,
    scopes: "email profile",
    apikey: backendConfig.publicKey,
    code_challenge: challenge,
    code_challenge_method: "S256",
  });
  return `${backendUrl(authPaths.authorize)}?${query.toString()}`;
}
