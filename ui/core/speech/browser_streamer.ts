// The page's own microphone streamed to the speech service, for browser preview mode where no
// audio service answers.
import { reportEvent } from "../telemetry";
import { speechSettings } from "../transcription/speech_settings";
import type { SpeechGrant } from "../transcription/speech_grant";
import { FrameCutter, resampleLinear, rms, toPcm16 } from "./pcm";
import { readStreamerResponse, streamerConfiguration, streamerModel } from "./streamer_messages";
import { UtteranceAssembler, type Recognition } from "./utterance_assembler";

export type StreamerState = "connecting" | "connected" | "error" | "disconnected";

export interface StreamerCallbacks {
  onPartial?(text: string): void;
  onFinal?(text: string, language: string): void;
  onLevel?(level: number): void;
  onState?(state: StreamerState): void;
  onError?(message: string): void;
}

export interface StreamerOptions extends StreamerCallbacks {
  // A grant from the backend (reason "start"), or null when there is none to have.
  requestGrant(): Promise<SpeechGrant | null>;
  language: string;
  address?: string;
}

export const noCredentialText = "Realtime speech is unavailable. Please sign in.";
export const connectTimeoutText = "Soniox WebSocket connection timeout";
export const unexpectedCloseText = "Soniox audio streaming socket closed unexpectedly";
export const keepAliveMs = 2500;
const reuseMarginMs = 60_000;
const connectTimeoutMs = 10_000;
const reconnectMs = 1500;
const retryMs = 2000;
const blockFrames = 2048;

export class BrowserSpeechStreamer {
  private socket: WebSocket | null = null;
  private context: AudioContext | null = null;
  private source: MediaStreamAudioSourceNode | null = null;
  private processor: ScriptProcessorNode | null = null;
  private stream: MediaStream | null = null;
  private running = false;
  private grant: SpeechGrant | null = null;
  private lastSendAt = 0;
  private readonly cutter = new FrameCutter();
  private readonly assembler = new UtteranceAssembler();
  private keepAliveTimer: ReturnType<typeof setInterval> | null = null;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private language: string;

  constructor(private readonly options: StreamerOptions) {
    this.language = options.language;
  }

  get connected(): boolean {
    return this.socket?.readyState === WebSocket.OPEN;
  }

  async start(): Promise<void> {
    if (this.running) return;
    this.running = true;
    await this.connect();
  }

  stop(): void {
    if (!this.running) return;
    this.running = false;
    this.clearTimers();
    this.stopCapture();
    const socket = this.socket;
    this.socket = null;
    if (socket && socket.readyState === WebSocket.OPEN) {
      try {
        socket.send(JSON.stringify({ type: "finalize" }));
      } catch {
        // The socket is going away anyway.
      }
    }
    socket?.close();
    this.flushUtterance();
    this.options.onState?.("disconnected");
    reportEvent({ eventType: "audio_capture_stop", metadata: { source: "browser_streamer" } });
  }

  setLanguage(language: string): void {
    if (language === this.language) return;
    this.language = language;
    if (this.running && this.socket) {
      this.socket.onclose = null;
      this.socket.close();
      this.socket = null;
      this.flushUtterance();
      this.stopCapture();
      void this.connect();
    }
  }

  private async credential(): Promise<SpeechGrant | null> {
    if (this.grant && this.grant.expiresAt - Date.now() > reuseMarginMs) return this.grant;
    this.grant = await this.options.requestGrant().catch(() => null);
    return this.grant;
  }

  private async connect(): Promise<void> {
    this.options.onState?.("connecting");
    const grant = await this.credential();
    if (!this.running) return;
    if (!grant) {
      this.options.onError?.(noCredentialText);
      this.options.onState?.("error");
      this.running = false;
      return;
    }
    let socket: WebSocket;
    try {
      socket = new WebSocket(this.options.address ?? speechSettings.streamUrl);
    } catch (error) {
      this.fail(error instanceof Error ? error.message : String(error));
      return;
    }
    socket.binaryType = "arraybuffer";
    this.socket = socket;
    const timeout = setTimeout(() => {
      if (socket.readyState !== WebSocket.OPEN) {
        this.fail(connectTimeoutText);
        socket.close();
      }
    }, connectTimeoutMs);
    socket.onopen = () => {
      clearTimeout(timeout);
      if (this.socket !== socket) return;
      socket.send(JSON.stringify(streamerConfiguration(grant.token, this.language)));
      this.lastSendAt = Date.now();
      reportEvent({
        eventType: "stt_connect",
        modelUsed: streamerModel,
        metadata: { language: this.language },
      });
      this.options.onState?.("connected");
      this.startKeepAlive();
      void this.startCapture();
    };
    socket.onmessage = (event) => {
      if (this.socket !== socket || typeof event.data !== "string") return;
      const result = readStreamerResponse(event.data, this.language);
      if (!result) return;
      if (result.error) {
        this.options.onError?.(result.error);
        reportEvent({ eventType: "stt_drop", errorMessage: result.error });
        return;
      }
      for (const recognition of this.assembler.push(result.tokens)) this.deliver(recognition);
    };
    socket.onclose = (event) => {
      clearTimeout(timeout);
      if (this.socket !== socket) return;
      this.socket = null;
      this.stopCapture();
      this.flushUtterance();
      if (!this.running) return;
      this.options.onState?.("disconnected");
      reportEvent({
        eventType: "ws_disconnect",
        errorCode: `WS_${event.code}`,
        errorMessage: event.reason || unexpectedCloseText,
      });
      this.scheduleReconnect(reconnectMs);
    };
  }

  // A closed socket ends its utterance: the words already final are kept, not lost with it.
  private flushUtterance(): void {
    const last = this.assembler.flush();
    if (last) this.deliver(last);
  }

  private deliver(recognition: Recognition): void {
    if (!recognition.isFinal) {
      this.options.onPartial?.(recognition.text);
      return;
    }
    reportEvent({
      eventType: "speech_detected",
      metadata: { length: recognition.text.length, language: recognition.language },
    });
    this.options.onFinal?.(recognition.text, recognition.language);
  }

  private fail(message: string): void {
    this.options.onError?.(message);
    this.options.onState?.("error");
    if (this.running) this.scheduleReconnect(retryMs);
  }

  private scheduleReconnect(ms: number): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (this.running && !this.socket) void this.connect();
    }, ms);
  }

  private startKeepAlive(): void {
    if (this.keepAliveTimer !== null) clearInterval(this.keepAliveTimer);
    this.keepAliveTimer = setInterval(() => {
      const socket = this.socket;
      if (socket?.readyState === WebSocket.OPEN && Date.now() - this.lastSendAt > keepAliveMs) {
        socket.send(JSON.stringify({ type: "keepalive" }));
        this.lastSendAt = Date.now();
      }
    }, keepAliveMs);
  }

  private clearTimers(): void {
    if (this.keepAliveTimer !== null) clearInterval(this.keepAliveTimer);
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.keepAliveTimer = null;
    this.reconnectTimer = null;
  }

  // Sends one captured block: level, 16 kHz, 16-bit, cut into frames.
  sendBlock(block: Float32Array, rate: number): void {
    this.options.onLevel?.(Math.min(1, rms(block) * 8));
    const socket = this.socket;
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    for (const frame of this.cutter.push(toPcm16(resampleLinear(block, rate)))) {
      socket.send(frame);
      this.lastSendAt = Date.now();
    }
  }

  private async startCapture(): Promise<void> {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({
        audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      });
      if (!this.running || !this.socket) {
        stream.getTracks().forEach((track) => track.stop());
        return;
      }
      const context = new AudioContext();
      const source = context.createMediaStreamSource(stream);
      const processor = context.createScriptProcessor(blockFrames, 1, 1);
      processor.onaudioprocess = (event) => {
        this.sendBlock(new Float32Array(event.inputBuffer.getChannelData(0)), context.sampleRate);
      };
      source.connect(processor);
      processor.connect(context.destination);
      Object.assign(this, { stream, context, source, processor });
    } catch (error) {
      this.options.onError?.(error instanceof Error ? error.message : String(error));
    }
  }

  private stopCapture(): void {
    this.processor?.disconnect();
    this.source?.disconnect();
    this.stream?.getTracks().forEach((track) => track.stop());
    void this.context?.close().catch(() => undefined);
    this.processor = null;
    this.source = null;
    this.stream = null;
    this.context = null;
    this.cutter.clear();
  }
}
