// What the live-caption tests need around the UI: a private PulseAudio server, the speech
// stand-in with a chosen script, the real audio service, and espeak-ng speech played into the
// null sink the service records as meeting audio.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const root = process.env.HALCYRA_ROOT ?? path.resolve(here, '..', '..');
const buildDir = process.env.HALCYRA_BUILD_DIR ?? path.join(root, 'build');
export const audioServiceBinary = path.join(buildDir, 'stage', 'resources', 'audio_service_glass_v6', 'audio_service');
export const captureHelper = path.join(buildDir, 'stage', 'resources', 'macos', 'halcyra-capture');
const speechDir = path.join(root, 'dev', 'speech');

export function onPath(name) {
  return (process.env.PATH ?? '').split(path.delimiter).some((dir) => dir && fs.existsSync(path.join(dir, name)));
}

// What is missing on this machine for the live-caption flows, or null.
export function missingLiveAudio() {
  const missing = [];
  if (!fs.existsSync(audioServiceBinary)) missing.push(`the audio service is not built: ${audioServiceBinary}`);
  if (!fs.existsSync(captureHelper)) missing.push(`the capture helper is not built: ${captureHelper}`);
  for (const tool of ['pulseaudio', 'pactl', 'paplay', 'espeak-ng', 'sox']) if (!onPath(tool)) missing.push(`${tool} not found`);
  if (!fs.existsSync(path.join(speechDir, 'node_modules', 'tsx'))) missing.push('dev/speech has no packages (npm ci)');
  return missing.length ? missing.join('; ') : null;
}

// Reads a child's stdout until a line matches, or fails with its stderr.
function lineFrom(child, pattern, what, stderr, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start in ${timeoutMs} ms:\n${stderr()}`)), timeoutMs);
    child.stdout.on('data', (chunk) => {
      out += chunk.toString();
      const match = out.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code}:\n${stderr()}`));
    });
  });
}

function collect(child) {
  let text = '';
  child.stderr?.on('data', (chunk) => {
    text += chunk.toString();
  });
  return () => text;
}

async function stopChild(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once('exit', done));
  child.kill(signal);
  await Promise.race([exited, new Promise((done) => setTimeout(done, 5000))]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// A private PulseAudio server (scripts/with-pulseaudio.sh) kept alive until stop().
export async function startPulse() {
  const child = spawn(
    'bash',
    [path.join(root, 'scripts', 'with-pulseaudio.sh'), 'sh', '-c', 'echo "PULSE $PULSE_SERVER $PULSE_RUNTIME_PATH"; exec sleep 86400'],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const stderr = collect(child);
  const [, server, runtime] = await lineFrom(child, /^PULSE (\S+) (\S+)$/m, 'PulseAudio', stderr);
  return {
    env: { PULSE_SERVER: server, PULSE_RUNTIME_PATH: runtime },
    stop: () => stopChild(child),
  };
}

// `pace` "utterance" answers each utterance whole; "provider" streams as the real service does.
export async function startSpeechStandIn(script, { pace = 'utterance' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyra-speech-'));
  const scriptFile = path.join(dir, 'script.json');
  fs.writeFileSync(scriptFile, JSON.stringify(script));
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: speechDir,
    env: { ...process.env, PORT: '0', HALCYRA_DEV_SPEECH_SCRIPT: scriptFile, HALCYRA_DEV_SPEECH_PACE: pace },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stderr = collect(child);
  const [, base] = await lineFrom(child, /^LISTENING (http:\/\/127\.0\.0\.1:\d+)$/m, 'the speech stand-in', stderr);
  return {
    url: `${base.replace('http:', 'ws:')}/transcribe-websocket`,
    stderr,
    async stop() {
      await stopChild(child);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The real service with the real capture helper, as the shell would start it.
export async function startAudioService({ pulseEnv, speechUrl }) {
  const token = randomBytes(24).toString('hex');
  const child = spawn(audioServiceBinary, [], {
    env: {
      ...process.env,
      ...pulseEnv,
      HALCYRA_HTTP_PORT: '0',
      HALCYRA_WS_PORT: '0',
      HALCYRA_SERVICE_TOKEN: token,
      HALCYRA_MAC_CAPTURE_HELPER: captureHelper,
      HALCYRA_SPEECH_WS_URL: speechUrl,
      HALCYRA_PARENT_PID: String(process.pid),
      ASAN_OPTIONS: 'detect_leaks=0',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stderr = collect(child);
  const [, record] = await lineFrom(child, /^HALCYRA_READY (\{.*\})$/m, 'the audio service', stderr);
  const ready = JSON.parse(record);
  return {
    info: { state: 'ready', http_port: ready.http_port, ws_port: ready.ws_port, token, version: ready.version, protocol: ready.protocol },
    stderr,
    stop: () => stopChild(child),
  };
}

export async function speak(text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'halcyra-speak-')), 'speech.wav');
  await run('espeak-ng', ['-w', file, text]);
  return file;
}

// Plays a WAV file into the null sink whose monitor is the meeting audio.
export async function playIntoSpeakers(file, pulseEnv) {
  await run('paplay', ['-d', 'halcyra_speaker', file], { env: { ...process.env, ...pulseEnv } });
}
