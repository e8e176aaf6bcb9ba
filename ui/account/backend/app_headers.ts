// The header set sent with every app action.
import { appVersion, backendConfig, clientProtocol } from "./backend_contract";

export interface HeaderOptions {
  action: string;
  accessToken?: string | null;
  requestId?: string;
  startTime?: number;
  multipart?: boolean;
}

export function randomRequestId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID().replace(/-/g, "");
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export function appRequestHeaders(options: HeaderOptions): Record<string, string> {
  const headers: Record<string, string> = {
    Accept: options.action === "interview" ? "text/event-stream, application/json" : "application/json",
    apikey: backendConfig.publicKey,
    "X-App-Action": options.action,
    "X-App-ID": backendConfig.appId,
    "X-App-Version": appVersion,
    "X-Client-Protocol": clientProtocol,
    "X-Request-ID": options.requestId || randomRequestId(),
    Authorization: `Bearer ${options.accessToken || backendConfig.publicKey}`,
  };
  if (options.startTime !== undefined) headers["X-Client-Start-Time"] = String(options.startTime);
  // Multipart bodies carry their own boundary in the content type the browser sets.
  if (!options.multipart) headers["Content-Type"] = "application/json";
  return headers;
}

// Headers for the auth paths and REST calls: the public key, and the user's token when given.
export function backendHeaders(accessToken?: string | null): Record<string, string> {
  return {
    apikey: backendConfig.publicKey,
    Authorization: `Bearer ${accessToken || backendConfig.publicKey}`,
    "Content-Type": "application/json",
  };
}
