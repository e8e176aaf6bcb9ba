// One client connection: the start request, then audio and control messages,
// answered with recognition responses. Transport-free: the server passes
// messages in and gets responses out through `send` and `close`.
import { BAD_KEY_MESSAGE, isAcceptedKey } from "./key_check.ts";
import { PcmDecoder } from "./pcm.ts";
import { parseStartRequest, StreamError, type StartRequest } from "./start_request.ts";
import { UtterancePacer, type Pace } from "./pacing.ts";
import { END_TOKEN, FIN_TOKEN, markerToken, words, type Token } from "./tokens.ts";
import { UtteranceDetector, type DetectorEvent } from "./utterance_detector.ts";

export interface StreamOptions {
  test_key: string;
  speech_secret: string;
  script: readonly string[];
  threshold_rms: number;
  idle_timeout_ms: number;
  pace: Pace;
  /** The key given with the connection itself (Authorization header), if any. */
  handshake_key?: string;
}

export interface StreamOutput {
  send(message: object): void;
  close(code: number, reason: string): void;
  log(line: string): void;
}

const DEFAULT_HANGOVER_MS = 500;

export class TranscriptionStream {
  private start: StartRequest | null = null;
  private decoder: PcmDecoder | null = null;
  private detector: UtteranceDetector | null = null;
  private utterance: UtterancePacer | null = null;
  private next_text = 0;
  private final_ms = 0;
  private idle_timer: NodeJS.Timeout | null = null;
  private closed = false;

  constructor(
    private readonly options: StreamOptions,
    private readonly output: StreamOutput,
  ) {
    this.touch();
  }

  text(message: string): void {
    if (this.closed) return;
    this.touch();
    try {
      if (!this.start) return this.begin(message);
      if (message === "") return this.endOfStream();
      this.control(message);
    } catch (error) {
      if (!(error instanceof StreamError)) throw error;
      this.fail(error);
    }
  }

  binary(chunk: Buffer): void {
    if (this.closed) return;
    this.touch();
    if (!this.start || !this.decoder || !this.detector) {
      return this.fail(new StreamError(400, "invalid_request", "Start request must be the first message, sent as JSON text."));
    }
    if (chunk.length === 0) return this.endOfStream();
    for (const event of this.detector.push(this.decoder.decode(chunk))) this.onSpeech(event);
  }

  /** The client went away: stop timers, send nothing more. */
  disconnected(): void {
    this.closed = true;
    if (this.idle_timer) clearTimeout(this.idle_timer);
  }

  private begin(message: string): void {
    const start = parseStartRequest(message);
    const key = this.options.handshake_key ?? start.api_key;
    if (!isAcceptedKey(key, this.options.test_key, this.options.speech_secret)) {
      throw new StreamError(401, "unauthenticated", BAD_KEY_MESSAGE);
    }
    const hangover = Math.min(3000, Math.max(200, start.max_endpoint_delay_ms ?? DEFAULT_HANGOVER_MS));
    this.start = start;
    this.decoder = new PcmDecoder(start.num_channels);
    this.detector = new UtteranceDetector({ sample_rate: start.sample_rate, threshold_rms: this.options.threshold_rms, hangover_ms: hangover });
    this.output.log(`stream started: ${start.model}, ${start.sample_rate} Hz, ${start.num_channels} channel(s), ${this.options.pace} pace`);
  }

  private control(message: string): void {
    let value: unknown;
    try {
      value = JSON.parse(message);
    } catch {
      throw new StreamError(400, "invalid_request", "Control message is not valid JSON.");
    }
    const type = typeof value === "object" && value !== null ? (value as Record<string, unknown>).type : undefined;
    if (type === "keepalive") return;
    if (type === "finalize") return this.finalize();
    throw new StreamError(400, "invalid_request", `Unknown control message type ${JSON.stringify(type ?? null)}.`);
  }

  private get language(): string {
    return this.start?.language_hints[0] ?? "en";
  }

  private respond(tokens: Token[], extra: Record<string, unknown> = {}): void {
    this.output.send({
      tokens,
      final_audio_proc_ms: this.final_ms,
      total_audio_proc_ms: this.detector?.processed_ms ?? 0,
      ...extra,
    });
  }

  private onSpeech(event: DetectorEvent): void {
    switch (event.type) {
      case "speech_start": {
        const text = this.options.script[this.next_text % this.options.script.length]!;
        this.next_text += 1;
        this.utterance = new UtterancePacer(this.options.pace, words(text), event.start_ms, this.language);
        return;
      }
      case "speech_progress":
        return this.showPartial(event.at_ms);
      case "speech_end":
        return this.finishUtterance(event.end_ms, this.start?.enable_endpoint_detection ? [markerToken(END_TOKEN)] : []);
    }
  }

  private showPartial(at_ms: number): void {
    const tokens = this.utterance?.progress(at_ms);
    if (tokens && tokens.length > 0) this.respond(tokens);
  }

  private finishUtterance(end_ms: number, markers: Token[]): void {
    const utterance = this.utterance;
    this.utterance = null;
    const tokens = utterance ? utterance.finish(end_ms) : [];
    this.final_ms = Math.max(this.final_ms, end_ms);
    if (tokens.length || markers.length) this.respond([...tokens, ...markers]);
  }

  private finalize(): void {
    const ended = this.detector?.finishCurrent();
    this.finishUtterance(ended?.type === "speech_end" ? ended.end_ms : this.final_ms, []);
    this.final_ms = this.detector?.processed_ms ?? this.final_ms;
    this.respond([markerToken(FIN_TOKEN)]);
  }

  private endOfStream(): void {
    const ended = this.detector?.finishCurrent();
    if (ended?.type === "speech_end") this.finishUtterance(ended.end_ms, []);
    this.final_ms = this.detector?.processed_ms ?? this.final_ms;
    this.respond([], { finished: true });
    this.finish(1000, "");
  }

  private fail(error: StreamError): void {
    this.output.log(`stream refused: ${error.error_code} ${error.error_type}`);
    this.output.send({ error_code: error.error_code, error_type: error.error_type, error_message: error.message });
    this.finish(1000, "");
  }

  private finish(code: number, reason: string): void {
    this.disconnected();
    this.output.close(code, reason);
  }

  private touch(): void {
    if (this.idle_timer) clearTimeout(this.idle_timer);
    const seconds = this.options.idle_timeout_ms / 1000;
    this.idle_timer = setTimeout(
      () => this.fail(new StreamError(408, "request_timeout", `No audio or keepalive received for ${seconds} seconds.`)),
      this.options.idle_timeout_ms,
    );
  }
}
