// Five-bar level meters: the service's levels in desktop mode, the page's own analyser in
// browser preview mode. Pure parts first, then the sources that feed a meter.
import { isDesktop } from "../platform/bridge";
import { chooseLocalInput, chooseRemoteInput, type InputDevice } from "../speech/device_choice";
import { fetchLevels, reconnectAudioService } from "./service_http";

export type MeterKind = "local" | "remote";
export type MeterState = "active" | "idle" | "denied";

export interface MeterReading {
  bars: number;
  state: MeterState;
  device: string;
}

export const meterLabels: Record<MeterKind, string> = { local: "Mic", remote: "Speakers" };
const defaultDevices: Record<MeterKind, string> = { local: "Microphone", remote: "Meeting Loopback" };
export const pollAfterMs = 80;
export const retryAfterMs = 1000;
export const deviceChangeDebounceMs = 300;

export function barsForLevel(level: unknown): number {
  const value = typeof level === "number" && Number.isFinite(level) ? level : 0;
  return Math.max(0, Math.min(5, Math.ceil(value * 5)));
}

export function barsForRms(rms: number): number {
  if (rms < 0.022) return 0;
  return Math.min(5, Math.ceil(Math.min(1, (rms - 0.022) / 0.28) * 5));
}

export function meterAccessibleLabel(kind: MeterKind, reading: MeterReading): string {
  const device = reading.state === "active" && reading.device !== "" ? reading.device : "inactive";
  return `${meterLabels[kind]}: ${device}, level ${reading.bars} of 5`;
}

export const idleReading = (kind: MeterKind): MeterReading => ({
  bars: 0,
  state: "idle",
  device: defaultDevices[kind],
});

// Polls GET /levels: 80 ms after each attempt while the service answers, else idle and 1 s.
export function pollServiceLevels(kind: MeterKind, onReading: (reading: MeterReading) => void): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let answered = false;
  const tick = async () => {
    const levels = await fetchLevels();
    if (stopped) return;
    if (levels) {
      answered = true;
      const remote = kind === "remote";
      onReading({
        bars: barsForLevel(remote ? levels.sys : levels.mic),
        state: (remote ? levels.sys_active : levels.mic_active) ? "active" : "idle",
        device: (remote ? levels.sys_device : levels.mic_device) || defaultDevices[kind],
      });
    } else if (!answered) {
      onReading(idleReading(kind));
    }
    // Once the service has answered, a missed poll is retried at the normal pace.
    timer = setTimeout(() => void tick(), answered ? pollAfterMs : retryAfterMs);
  };
  void tick();
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
  };
}

// The page's own input through an analyser (browser preview mode).
export function measurePageInput(kind: MeterKind, onReading: (reading: MeterReading) => void): () => void {
  let stopped = false;
  let frame = 0;
  let context: AudioContext | null = null;
  let stream: MediaStream | null = null;
  void (async () => {
    try {
      const devices = await navigator.mediaDevices.enumerateDevices();
      const inputs: InputDevice[] = devices.filter((d) => d.kind === "audioinput");
      const chosen = kind === "remote" ? chooseRemoteInput(inputs) : chooseLocalInput(inputs);
      if (kind === "remote" && !chosen) {
        onReading({ bars: 0, state: "idle", device: "No remote device" });
        return;
      }
      stream = await navigator.mediaDevices.getUserMedia({
        audio: chosen ? { deviceId: { exact: chosen.deviceId } } : true,
      });
      if (stopped) return stream.getTracks().forEach((track) => track.stop());
      context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 512;
      analyser.smoothingTimeConstant = 0.3;
      context.createMediaStreamSource(stream).connect(analyser);
      const samples = new Float32Array(analyser.fftSize);
      const device = chosen?.label || stream.getAudioTracks()[0]?.label || defaultDevices[kind];
      const draw = () => {
        if (stopped) return;
        analyser.getFloatTimeDomainData(samples);
        let sum = 0;
        for (const sample of samples) sum += sample * sample;
        onReading({ bars: barsForRms(Math.sqrt(sum / samples.length)), state: "active", device });
        frame = requestAnimationFrame(draw);
      };
      draw();
    } catch (error) {
      const denied = error instanceof DOMException && error.name === "NotAllowedError";
      onReading(denied ? { bars: 0, state: "denied", device: "Access denied" } : idleReading(kind));
    }
  })();
  return () => {
    stopped = true;
    cancelAnimationFrame(frame);
    stream?.getTracks().forEach((track) => track.stop());
    void context?.close().catch(() => undefined);
  };
}

// Runs the meter's source and restarts it (after POST /reconnect) when the devices change.
export function runMeter(kind: MeterKind, onReading: (reading: MeterReading) => void): () => void {
  const start = () => (isDesktop() ? pollServiceLevels(kind, onReading) : measurePageInput(kind, onReading));
  let stop = start();
  let debounce: ReturnType<typeof setTimeout> | null = null;
  const onDeviceChange = () => {
    if (debounce !== null) clearTimeout(debounce);
    debounce = setTimeout(() => {
      debounce = null;
      void reconnectAudioService();
      stop();
      stop = start();
    }, deviceChangeDebounceMs);
  };
  navigator.mediaDevices?.addEventListener?.("devicechange", onDeviceChange);
  return () => {
    navigator.mediaDevices?.removeEventListener?.("devicechange", onDeviceChange);
    if (debounce !== null) clearTimeout(debounce);
    stop();
  };
}
