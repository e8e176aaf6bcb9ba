// `npm start`: runs the backend stand-in until SIGINT or SIGTERM. The one line
// on standard output, "LISTENING http://127.0.0.1:<port>", tells scripts and
// tests where it is; the request log goes to standard error.
import { startBackend } from "./server.ts";
import { loadSettings, SettingsError } from "./settings.ts";

async function main(): Promise<void> {
  const settings = loadSettings();
  const backend = await startBackend(settings, (line) => process.stderr.write(`[backend] ${line}\n`));
  process.stderr.write(`[backend] database: ${backend.backend.db.description}\n`);
  if (!settings.auto_confirm) {
    process.stderr.write(`[backend] sign-up confirmation links: ${backend.url}/dev/mailbox?email=<address>\n`);
  }
  process.stdout.write(`LISTENING ${backend.url}\n`);
  const stop = () => {
    backend.close().then(() => process.exit(0));
  };
  process.once("SIGINT", stop);
  process.once("SIGTERM", stop);
}

main().catch((error: unknown) => {
  const message = error instanceof SettingsError ? error.message : ((error as Error).stack ?? String(error));
  process.stderr.write(`[backend] cannot start: ${message}\n`);
  process.exit(1);
});
