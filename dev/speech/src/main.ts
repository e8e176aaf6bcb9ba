// `npm start`: runs the speech stand-in until SIGINT or SIGTERM. The one line
// on standard output, "LISTENING http://127.0.0.1:<port>", tells scripts and
// tests where it is; the stream log (no keys, no text) goes to standard error.
import { ScriptError } from "./script.ts";
import { startSpeech } from "./server.ts";
import { loadSettings, SettingsError } from "./settings.ts";

async function main(): Promise<void> {
  const settings = loadSettings();
  const speech = await startSpeech(settings, (line) => process.stderr.write(`[speech] ${line}\n`));
  process.stderr.write(`[speech] ${settings.script.length} scripted text(s)\n`);
  process.stdout.write(`LISTENING ${speech.url}\n`);
  const stop = () => {
    speech.close().then(() => process.exit(0));
  };
  process.once("SIGINT", stop);
  process.once("SIGTERM", stop);
}

main().catch((error: unknown) => {
  const known = error instanceof SettingsError || error instanceof ScriptError;
  process.stderr.write(`[speech] cannot start: ${known ? (error as Error).message : ((error as Error).stack ?? String(error))}\n`);
  process.exit(1);
});
