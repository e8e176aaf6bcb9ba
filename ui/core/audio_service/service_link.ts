// The one WebSocket to the audio service during a live session: its opening sequence, pings,
// reconnects, and the move to a new address when the shell restarts the service.
import { isDesktop } from "../platform/bridge";
import type { SttStatus } from "../store_types";
import {
  currentEndpoint,
  lastServiceInfo,
  subscribeEndpoint,
  usableEndpoint,
  waitForManagedEndpoint,
} from "./address_discovery";
import { socketUrl, type ServiceEndpoint } from "./service_endpoint";
import {
  openingKeys,
  parseIncoming,
  type IncomingMessage,
  type OpeningSettings,
  type OutgoingMessage,
} from "./service_messages";

export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  send(data: string): void;
  close(): void;
}

export type SocketFactory = (url: string) => SocketLike;

export interface LinkHooks {
  openingSettings(): OpeningSettings;
  // POST /mic_transcription, the socket's "mic_transcription", POST /session/start.
  startAudioSession(): void;
  pushHeldGrant(): void;
  onMessage(message: IncomingMessage): void;
  onClosed(): void;
  setStatus(status: SttStatus, error: string | null): void;
  log(level: "info" | "warn" | "error", message: string): void;
  startFallback(): void;
  stopFallback(): void;
}

export const pingIntervalMs = 4000;
export const managedReconnectMs = 800;
export const defaultReconnectMs = 2000;
export const createFailedRetryMs = 3000;

const openState = 1;
const closedStates = new Set([2, 3]);

export const browserSocketFactory: SocketFactory = (url) => new WebSocket(url);

export class AudioServiceLink {
  private socket: SocketLike | null = null;
  private socketAddress = "";
  private active = false;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private pingTimer: ReturnType<typeof setInterval> | null = null;
  private unsubscribeEndpoint: (() => void) | null = null;
  // Bumped on every activation and deactivation: a connect that waited for the address is dropped.
  private generation = 0;

  constructor(
    private readonly hooks: LinkHooks,
    private readonly createSocket: SocketFactory = browserSocketFactory,
  ) {}

  isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === openState;
  }

  isActive(): boolean {
    return this.active;
  }

  send(message: OutgoingMessage): boolean {
    if (!this.socket || !this.isOpen()) return false;
    try {
      this.socket.send(JSON.stringify(message));
      return true;
    } catch (error) {
      console.debug("[audio] send failed:", error);
      return false;
    }
  }

  activate(): void {
    if (this.active) return;
    this.active = true;
    this.generation += 1;
    this.unsubscribeEndpoint = subscribeEndpoint((endpoint) => this.onEndpoint(endpoint));
    void this.connect();
  }

  deactivate(): void {
    if (!this.active) return;
    this.active = false;
    this.generation += 1;
    this.unsubscribeEndpoint?.();
    this.unsubscribeEndpoint = null;
    this.cancelReconnect();
    this.stopPing();
    this.hooks.stopFallback();
    const socket = this.socket;
    this.socket = null;
    this.socketAddress = "";
    if (socket) closeQuietly(socket);
  }

  private async connect(): Promise<void> {
    const generation = this.generation;
    if (isDesktop()) await waitForManagedEndpoint();
    if (!this.active || generation !== this.generation || this.socket) return;
    const endpoint = usableEndpoint();
    if (!endpoint) {
      // Still no report from the shell: wait on (a report connects at once), never the default port.
      if (lastServiceInfo()?.state === "failed") this.hooks.setStatus("error", "Local audio service offline");
      else this.hooks.setStatus("connecting", "Starting audio engine...");
      this.scheduleReconnect(defaultReconnectMs);
      return;
    }
    const address = socketUrl(endpoint);
    let socket: SocketLike;
    try {
      socket = this.createSocket(address);
    } catch (error) {
      console.warn("[audio] could not create the socket:", error);
      this.hooks.startFallback();
      this.scheduleReconnect(createFailedRetryMs);
      return;
    }
    this.socket = socket;
    this.socketAddress = address;
    socket.onopen = () => this.socket === socket && this.onOpen();
    socket.onmessage = (event) => {
      if (this.socket !== socket || typeof event.data !== "string") return;
      const message = parseIncoming(event.data);
      if (message) this.hooks.onMessage(message);
    };
    socket.onerror = () => this.socket === socket && this.onError(socket);
    socket.onclose = () => this.socket === socket && this.onClose();
  }

  private onOpen(): void {
    this.hooks.setStatus("connecting", null);
    this.hooks.log("info", "Connected to local audio service");
    this.hooks.stopFallback();
    this.send({ action: "start" });
    this.hooks.startAudioSession();
    this.stopPing();
    this.pingTimer = setInterval(() => this.send({ action: "ping" }), pingIntervalMs);
    for (const message of openingKeys(this.hooks.openingSettings())) this.send(message);
    this.hooks.pushHeldGrant();
  }

  private onClose(): void {
    this.socket = null;
    this.socketAddress = "";
    this.stopPing();
    this.hooks.onClosed();
    if (lastServiceInfo()?.state === "failed") this.hooks.setStatus("error", "Local audio service offline");
    else this.hooks.setStatus("connecting", "Audio service reconnecting...");
    this.hooks.log("warn", "Local audio service disconnected. Reconnecting...");
    if (!this.active) return;
    this.hooks.startFallback();
    this.scheduleReconnect(currentEndpoint().managed ? managedReconnectMs : defaultReconnectMs);
  }

  private onError(socket: SocketLike): void {
    const state = lastServiceInfo()?.state;
    if (state === "failed") this.hooks.setStatus("error", "Local audio service offline");
    else if (state === "starting" || state === "restarting")
      this.hooks.setStatus("connecting", "Starting audio engine...");
    else this.hooks.setStatus("connecting", "Connecting to audio service...");
    this.hooks.log("warn", `Audio service connection pending on ${currentEndpoint().wsUrl}`);
    this.hooks.startFallback();
    closeQuietly(socket);
  }

  // A new managed address: leave the old socket (its close reconnects) or connect at once.
  private onEndpoint(endpoint: ServiceEndpoint): void {
    if (!this.active || !endpoint.managed) return;
    const address = socketUrl(endpoint);
    if (address === this.socketAddress) return;
    this.cancelReconnect();
    const socket = this.socket;
    if (socket && !closedStates.has(socket.readyState)) {
      closeQuietly(socket);
      return;
    }
    this.socket = null;
    void this.connect();
  }

  private scheduleReconnect(ms: number): void {
    this.cancelReconnect();
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      void this.connect();
    }, ms);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private stopPing(): void {
    if (this.pingTimer !== null) clearInterval(this.pingTimer);
    this.pingTimer = null;
  }
}

function closeQuietly(socket: SocketLike): void {
  try {
    socket.close();
  } catch {
    // Already closing.
  }
}
