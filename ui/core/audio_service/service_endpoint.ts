// The UI's current address of the audio service: the shell's ServiceInfo record when it reports
// a ready service, else the built-in default.

export interface ServiceInfo {
  state: string;
  http_port?: number;
  ws_port?: number;
  token?: string;
  [field: string]: unknown;
}

export interface ServiceEndpoint {
  httpBase: string;
  wsUrl: string;
  token: string;
  managed: boolean;
}

export const defaultHttpPort = 49211;
export const defaultWsPort = 49212;

export function endpointFor(
  httpPort: number,
  wsPort: number,
  token: string,
  managed: boolean,
): ServiceEndpoint {
  return {
    httpBase: `http://127.0.0.1:${httpPort}`,
    wsUrl: `ws://127.0.0.1:${wsPort}/ws`,
    token,
    managed,
  };
}

export function defaultEndpoint(): ServiceEndpoint {
  return endpointFor(defaultHttpPort, defaultWsPort, "", false);
}

function port(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value > 0 && value <= 65535 ? value : 0;
}

export function asServiceInfo(value: unknown): ServiceInfo | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  return typeof record.state === "string" ? (record as ServiceInfo) : null;
}

// Only a ready service with both ports gives a managed endpoint; anything else means the default.
export function endpointFromServiceInfo(info: ServiceInfo | null): ServiceEndpoint {
  if (!info || info.state !== "ready") return defaultEndpoint();
  const http = port(info.http_port);
  const ws = port(info.ws_port);
  if (http === 0 || ws === 0) return defaultEndpoint();
  return endpointFor(http, ws, typeof info.token === "string" ? info.token : "", true);
}

export function withToken(url: string, token: string): string {
  if (token === "") return url;
  return `${url}${url.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}`;
}

export function httpUrl(endpoint: ServiceEndpoint, path: string): string {
  return withToken(`${endpoint.httpBase}${path}`, endpoint.token);
}

export function socketUrl(endpoint: ServiceEndpoint): string {
  return withToken(endpoint.wsUrl, endpoint.token);
}
