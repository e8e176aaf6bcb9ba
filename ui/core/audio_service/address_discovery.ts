// Learns the audio service's address from the shell: the "halcyra:audio-service" event and the
// audio_service_info command. Other parts read the current endpoint or subscribe to changes.
import { isDesktop, listenShell, shellEvents, strictCall } from "../platform/bridge";
import {
  asServiceInfo,
  defaultEndpoint,
  endpointFromServiceInfo,
  type ServiceEndpoint,
  type ServiceInfo,
} from "./service_endpoint";

export type EndpointListener = (endpoint: ServiceEndpoint, info: ServiceInfo | null) => void;

export const managedEndpointWaitMs = 8000;

let endpoint: ServiceEndpoint = defaultEndpoint();
let lastInfo: ServiceInfo | null = null;
let discoveryStarted = false;
const listeners = new Set<EndpointListener>();

export function currentEndpoint(): ServiceEndpoint {
  return endpoint;
}

// The endpoint requests may go to: in desktop mode only the one the shell reported for its own
// service, whose token proves who answers. The built-in default port is anyone's to listen on,
// so the desktop app never talks to it (browser preview mode has nothing better).
export function usableEndpoint(): ServiceEndpoint | null {
  return !isDesktop() || endpoint.managed ? endpoint : null;
}

export function lastServiceInfo(): ServiceInfo | null {
  return lastInfo;
}

export function subscribeEndpoint(listener: EndpointListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function applyServiceInfo(value: unknown): void {
  const info = asServiceInfo(value);
  if (!info) return;
  lastInfo = info;
  endpoint = endpointFromServiceInfo(info);
  for (const listener of [...listeners]) {
    try {
      listener(endpoint, info);
    } catch (error) {
      console.warn("[audio] endpoint listener failed:", error);
    }
  }
}

// Once per page, desktop mode only; both failures are ignored (the default endpoint stays).
export function startAddressDiscovery(): void {
  if (discoveryStarted || !isDesktop()) return;
  discoveryStarted = true;
  listenShell(shellEvents.audioService, applyServiceInfo);
  strictCall("audio_service_info").then(applyServiceInfo, (error: unknown) => {
    console.debug("[audio] audio_service_info failed:", error);
  });
}

export function waitForManagedEndpoint(timeoutMs = managedEndpointWaitMs): Promise<ServiceEndpoint> {
  if (!isDesktop() || endpoint.managed || lastInfo?.state === "failed") return Promise.resolve(endpoint);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      unsubscribe();
      resolve(endpoint);
    }, timeoutMs);
    const unsubscribe = subscribeEndpoint((next) => {
      if (!next.managed) return;
      clearTimeout(timer);
      unsubscribe();
      resolve(next);
    });
  });
}

// For tests: back to a page that has not discovered anything.
export function resetAddressDiscovery(): void {
  endpoint = defaultEndpoint();
  lastInfo = null;
  discoveryStarted = false;
  listeners.clear();
}
