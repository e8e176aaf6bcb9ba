// The microphone session behind backup clips: in the desktop app the audio service keeps the
// clips; in a browser the page records its own microphone (about three minutes) and hears its
// own text through the streamer, or the browser's recogniser while the streamer is down.
import { fetchDualAudio, reconnectAudioService, type DualAudio } from "../audio_service/service_http";
import { isDesktop } from "../platform/bridge";
import { readString, storageKeys } from "../platform/storage";
import { requestSpeechGrant } from "../transcription/grant_request";
import { currentInterviewSessionId } from "../transcription/interview_session_id";
import { BrowserSpeechStreamer } from "./browser_streamer";
import { chooseMicrophone, micSessionExcludedWords, micSessionHeadsetWords } from "./device_choice";
import { resampleLinear } from "./pcm";
import { extractSpeech } from "./speech_extractor";
import { clipFromSpeech } from "./wav_encoder";

export { clearDualAudio, fetchDualAudio } from "../audio_service/service_http";

const blockFrames = 4096;
const keepSeconds = 180;
const deviceSettleMs = 300;
const recogniserRestartMs = 150;
const clearQuietMs = 120;

export function blocksToKeep(rate: number): number {
  return Math.ceil((rate * keepSeconds) / blockFrames);
}

interface Recogniser {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  onresult:
    | ((event: {
        resultIndex: number;
        results: ArrayLike<{ isFinal: boolean; 0: { transcript: string } }>;
      }) => void)
    | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

type RecogniserConstructor = new () => Recogniser;

function recogniserClass(): RecogniserConstructor | null {
  const scope = window as unknown as {
    SpeechRecognition?: RecogniserConstructor;
    webkitSpeechRecognition?: RecogniserConstructor;
  };
  return scope.SpeechRecognition ?? scope.webkitSpeechRecognition ?? null;
}

export class BrowserMicSession {
  lastText = "";
  private blocks: Float32Array[] = [];
  private rate = 16000;
  private context: AudioContext | null = null;
  private stream: MediaStream | null = null;
  private recogniser: Recogniser | null = null;
  private streamer: BrowserSpeechStreamer | null = null;
  private suppressed = false;
  private running = false;
  private deviceTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly onText: (text: string) => void) {}

  async start(): Promise<void> {
    if (this.running) return;
    this.running = true;
    navigator.mediaDevices?.addEventListener?.("devicechange", this.onDeviceChange);
    await this.acquire();
    this.streamer = new BrowserSpeechStreamer({
      language: readString(storageKeys.language) ?? "en",
      requestGrant: () =>
        requestSpeechGrant("start", {
          sessionId: currentInterviewSessionId(),
          runId: crypto.randomUUID(),
        }).catch(() => null),
      onFinal: (text) => this.heard(text),
      onState: (state) => (state === "connected" ? this.stopRecogniser() : this.startRecogniser()),
    });
    void this.streamer.start();
    this.startRecogniser();
  }

  stop(): void {
    this.running = false;
    navigator.mediaDevices?.removeEventListener?.("devicechange", this.onDeviceChange);
    if (this.deviceTimer !== null) clearTimeout(this.deviceTimer);
    this.streamer?.stop();
    this.streamer = null;
    this.stopRecogniser();
    this.release();
  }

  // The whole buffer's speech as the mic clip; no system clip of its own.
  ownClips(): DualAudio | null {
    const total = this.blocks.reduce((sum, block) => sum + block.length, 0);
    const joined = new Float32Array(total);
    let offset = 0;
    for (const block of this.blocks) {
      joined.set(block, offset);
      offset += block.length;
    }
    const mic = clipFromSpeech(extractSpeech(resampleLinear(joined, this.rate)));
    return mic ? { mic, sys: null } : null;
  }

  clear(): void {
    this.suppressed = true;
    this.lastText = "";
    this.blocks = [];
    this.onText("");
    this.stopRecogniser();
    setTimeout(() => {
      this.suppressed = false;
      this.startRecogniser();
    }, clearQuietMs);
  }

  private heard(text: string): void {
    if (this.suppressed || text.trim() === "") return;
    this.lastText = text;
    this.onText(text);
  }

  private readonly onDeviceChange = () => {
    if (this.deviceTimer !== null) clearTimeout(this.deviceTimer);
    this.deviceTimer = setTimeout(() => {
      this.deviceTimer = null;
      if (!this.running) return;
      void reconnectAudioService();
      this.release();
      void this.acquire().then(() => {
        this.stopRecogniser();
        setTimeout(() => this.startRecogniser(), recogniserRestartMs);
      });
    }, deviceSettleMs);
  };

  private async acquire(): Promise<void> {
    try {
      const inputs = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === "audioinput");
      const chosen = chooseMicrophone(inputs, micSessionExcludedWords, micSessionHeadsetWords);
      const stream = await navigator.mediaDevices.getUserMedia({
        audio: chosen ? { deviceId: { exact: chosen.deviceId } } : true,
      });
      if (!this.running) return stream.getTracks().forEach((track) => track.stop());
      let context: AudioContext;
      try {
        context = new AudioContext({ sampleRate: 16000 });
      } catch {
        context = new AudioContext();
      }
      this.rate = context.sampleRate;
      const keep = blocksToKeep(this.rate);
      const processor = context.createScriptProcessor(blockFrames, 1, 1);
      processor.onaudioprocess = (event) => {
        this.blocks.push(new Float32Array(event.inputBuffer.getChannelData(0)));
        if (this.blocks.length > keep) this.blocks.splice(0, this.blocks.length - keep);
      };
      context.createMediaStreamSource(stream).connect(processor);
      processor.connect(context.destination);
      for (const track of stream.getAudioTracks()) track.addEventListener("ended", this.onDeviceChange);
      this.stream = stream;
      this.context = context;
    } catch (error) {
      // Without a microphone there are simply no clips.
      console.debug("[mic] capture unavailable:", error);
    }
  }

  private release(): void {
    this.stream?.getTracks().forEach((track) => track.stop());
    void this.context?.close().catch(() => undefined);
    this.stream = null;
    this.context = null;
  }

  private startRecogniser(): void {
    const Recognition = recogniserClass();
    if (!Recognition || !this.running || this.recogniser || this.streamer?.connected) return;
    try {
      const recogniser = new Recognition();
      recogniser.continuous = true;
      recogniser.interimResults = true;
      recogniser.lang = "en-US";
      recogniser.onresult = (event) => {
        for (let index = event.resultIndex; index < event.results.length; index += 1) {
          const result = event.results[index];
          if (result?.isFinal) this.heard(result[0].transcript);
        }
      };
      recogniser.onend = () => {
        if (this.recogniser === recogniser) this.recogniser = null;
      };
      recogniser.start();
      this.recogniser = recogniser;
    } catch (error) {
      console.debug("[mic] speech recogniser unavailable:", error);
    }
  }

  private stopRecogniser(): void {
    const recogniser = this.recogniser;
    this.recogniser = null;
    try {
      recogniser?.stop();
    } catch {
      // Already stopped.
    }
  }
}

// The page's microphone recorder for the live session: active while listening with the
// microphone on, mic transcription on and captions hidden; in the desktop app the audio service
// keeps the clips instead.
export class MicRecorder {
  private session: BrowserMicSession | null = null;
  private text = "";

  setActive(active: boolean): void {
    if (!active || isDesktop()) {
      this.session?.stop();
      this.session = null;
      return;
    }
    if (this.session) return;
    const created = new BrowserMicSession((text) => {
      this.text = text;
    });
    this.session = created;
    void created.start();
  }

  /** The last text the page's own recogniser heard. */
  heardText(): string {
    return this.text;
  }

  clearText(): void {
    this.text = "";
  }

  currentClip(): Blob | null {
    return this.session?.ownClips()?.mic ?? null;
  }

  async dualWavs(): Promise<DualAudio | null> {
    const fromService = await fetchDualAudio();
    if (fromService) return fromService;
    return this.session?.ownClips() ?? null;
  }

  /** Drops the page's own recorded clip (the audio service's buffers are cleared apart). */
  clearClip(): void {
    this.session?.clear();
  }
}
