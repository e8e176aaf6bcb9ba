// Starts what the browser flows need: the backend stand-in on a free port with its own
// database, a bundle built against it, a loopback static server for that bundle, and Debian's
// Chromium through playwright-core (never a downloaded browser). Below those, the set-up every
// flow shares: one start of the stand-ins per file, users signed in through the page, and the
// fake shell bridge for desktop mode.
import { execFile, spawn } from "node:child_process";
import { createHmac } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import { installFakeShell } from "./fake_shell.mjs";

const run = promisify(execFile);
export const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = resolve(uiDir, "..", "dev", "backend");

// The stand-in's public key, as the bundle is built with it.
export const anonKey = readFileSync(join(backendDir, "src", "settings.ts"), "utf8").match(
  /DEV_ANON_KEY =\s*"([^"]+)"/,
)[1];

function log(line) {
  process.stderr.write(`[e2e] ${line}\n`);
}

async function ensureBackendDependencies() {
  if (existsSync(join(backendDir, "node_modules", "tsx"))) return;
  if (!existsSync(join(backendDir, "package-lock.json"))) {
    throw new Error(`The backend stand-in is missing: no package-lock.json in ${backendDir}`);
  }
  log("installing the backend stand-in's dependencies (npm ci)");
  await run("npm", ["ci", "--no-audit", "--no-fund"], { cwd: backendDir });
}

export async function startBackend(env = {}) {
  const dir = mkdtempSync(join(tmpdir(), "halcyra-ui-e2e-"));
  const databasePath = join(dir, "backend-pg");
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: backendDir,
    env: { ...process.env, PORT: "0", HALCYRA_DEV_DB: databasePath, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => {
    stderr += chunk.toString();
  });
  const url = await new Promise((resolvePromise, reject) => {
    let stdout = "";
    // A guard against a start that never ends, not a speed limit: a fresh PGlite database on a
    // loaded machine takes a while. The child goes with the failure, or it would keep the test
    // process alive.
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`backend stand-in did not start in 60 s:\n${stderr}`));
    }, 60000);
    child.stdout.on("data", (chunk) => {
      stdout += chunk.toString();
      const match = stdout.match(/^LISTENING (http:\/\/127\.0\.0\.1:\d+)$/m);
      if (match) {
        clearTimeout(timer);
        resolvePromise(match[1]);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`backend stand-in exited with ${code} before listening:\n${stderr}`));
    });
  });
  return {
    url,
    databasePath,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((done) => child.once("exit", done));
        child.kill("SIGTERM");
        await exited;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function buildBundle(backendUrl, extraEnv = {}) {
  const outDir = mkdtempSync(join(tmpdir(), "halcyra-ui-bundle-"));
  const vite = join(uiDir, "node_modules", "vite", "bin", "vite.js");
  // Test bundles go to their own folders, so they need not wait for a build of dist/client.
  await run(process.execPath, [vite, "build", "--logLevel", "error", "--bypass-lock"], {
    cwd: uiDir,
    env: {
      ...process.env,
      VITE_HALCYRA_BACKEND_URL: backendUrl,
      VITE_HALCYRA_TEST_HOOKS: "1",
      HALCYRA_UI_OUT_DIR: outDir,
      ...extraEnv,
    },
  });
  return outDir;
}

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

// Serves the bundle like the shell does: a path that is not a file answers index.html.
export async function serveBundle(root) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const candidate = normalize(join(root, path));
    const inside = candidate === root || candidate.startsWith(root + sep);
    const file =
      inside && existsSync(candidate) && statSync(candidate).isFile() ? candidate : join(root, "index.html");
    response.writeHead(200, {
      "content-type": contentTypes[extname(file)] ?? "application/octet-stream",
      "cache-control": "no-store",
    });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    stop: () => new Promise((done) => server.close(done)),
  };
}

// What the flows need from the machine, or null when everything is there.
export function missingServices() {
  const missing = [];
  try {
    findChromium();
  } catch (error) {
    missing.push(error.message);
  }
  if (!existsSync(join(backendDir, "package.json")))
    missing.push(`the backend stand-in is missing at ${backendDir}`);
  return missing.length === 0 ? null : missing.join("; ");
}

export function findChromium() {
  const configured = process.env.HALCYRA_CHROMIUM;
  if (configured) {
    if (!existsSync(configured))
      throw new Error(`HALCYRA_CHROMIUM names ${configured}, which does not exist`);
    return configured;
  }
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error("Chromium not found: install Debian's chromium package or set HALCYRA_CHROMIUM");
}

// extraArgs: more Chromium switches, such as a fake microphone.
export async function launchBrowser(extraArgs = []) {
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    ...extraArgs,
  ];
  // Chromium's sandbox cannot start as root; elsewhere it stays on.
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// The stand-in's service key for its dev secret: reads past row security, for checks.
export function serviceKey() {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");
  const body = `${part({ alg: "HS256", typ: "JWT" })}.${part({ iss: "halcyra-dev", ref: "halcyra-local", role: "service_role", iat: 1766188800, exp: 2081548800 })}`;
  const secret = "halcyra-dev-jwt-secret-not-for-production-use";
  return `${body}.${createHmac("sha256", secret).update(body).digest("base64url")}`;
}

export async function queryTable(backendUrl, table, query) {
  const key = serviceKey();
  const response = await fetch(`${backendUrl}/rest/v1/${table}?${query}`, {
    headers: { apikey: key, authorization: `Bearer ${key}` },
  });
  if (!response.ok) throw new Error(`reading ${table}: ${response.status} ${await response.text()}`);
  return response.json();
}

// The options of a file's describe blocks: skipped, with the reason, when something the flows
// need is missing and the run does not require services (then they fail instead).
export function flowSuite(...moreMissing) {
  const missing = [missingServices(), ...moreMissing].filter(Boolean).join("; ") || null;
  const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
  return { skip: missing && !required ? `skipped: ${missing}` : false, missing };
}

// Waits for every promise, so nothing started is left behind unseen, then fails with the first
// failure, if any.
export async function settled(promises) {
  const results = await Promise.allSettled(promises);
  const failed = results.find((result) => result.status === "rejected");
  if (failed) throw failed.reason;
  return results.map((result) => result.value);
}

// What a file started, stopped in the reverse order. A failed stop is logged and the rest
// still stop.
export class Running {
  #things = [];

  add(thing) {
    this.#things.push(thing);
    return thing;
  }

  // Starts side by side; what did start is stopped later even when another start failed.
  addAll(starts) {
    return settled(starts.map((start) => start.then((thing) => this.add(thing))));
  }

  async stop() {
    for (const thing of this.#things.splice(0).reverse()) {
      try {
        await thing.stop();
      } catch (error) {
        log(`stopping a stand-in failed: ${error?.message ?? error}`);
      }
    }
  }
}

// Runs `start(running)` once before the file's tests and stops what it added after them. The
// returned object gets the members of what `start` returned. A file's own top-level before
// hooks may run side by side with this one (Node 20), so anything that needs the stand-ins
// belongs in `start`.
export function startForFile(suite, start) {
  const env = {};
  const running = new Running();
  before(async () => {
    if (suite.skip) return;
    if (suite.missing) throw new Error(`Browser flows cannot run: ${suite.missing}`);
    Object.assign(env, await start(running));
  });
  after(() => running.stop());
  return env;
}

function removeOnStop(folder) {
  return { stop: async () => rmSync(folder, { recursive: true, force: true }) };
}

// The backend stand-in (accounts confirm themselves), optionally something in front of it that
// the bundle talks to instead (`inFront(backend)` answers { url, stop }), and the bundle served
// on loopback.
export async function startSite({ backendEnv = {}, bundleEnv = {}, inFront } = {}, running = new Running()) {
  await ensureBackendDependencies();
  const backend = running.add(await startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1", ...backendEnv }));
  const front = inFront ? running.add(await inFront(backend)) : null;
  const bundle = await buildBundle((front ?? backend).url, bundleEnv);
  running.add(removeOnStop(bundle));
  const site = running.add(await serveBundle(bundle));
  return { backend, front, site };
}

// Chromium (launchBrowser), closed when `running` stops.
export async function startBrowser(running, extraArgs = []) {
  const browser = await launchBrowser(extraArgs);
  running.add({ stop: () => browser.close() });
  return browser;
}

// startSite and Chromium (`browserArgs`: more switches), started side by side.
export async function startStandIns(options = {}, running = new Running()) {
  const [{ backend, front, site }, browser] = await settled([
    startSite(options, running),
    startBrowser(running, options.browserArgs),
  ]);
  log(`backend ${backend.url}, site ${site.url}`);
  return { backend, front, site, browser, stop: () => running.stop() };
}

// The common case: the stand-ins once for the whole file.
export function useStandIns(suite, options = {}) {
  return startForFile(suite, (running) => startStandIns(options, running));
}

let userCounter = 0;

// A fresh address for each user of a run.
export function newEmail(label) {
  userCounter += 1;
  return `${label}-${Date.now()}-${userCounter}@example.com`;
}

// Signs a user up with the stand-in directly; `data` is the user's metadata (full_name, …).
export async function createUser(backendUrl, email, { password = "secret-pass", data } = {}) {
  const response = await fetch(`${backendUrl}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: anonKey, authorization: `Bearer ${anonKey}`, "content-type": "application/json" },
    body: JSON.stringify(data ? { email, password, data } : { email, password }),
  });
  if (response.status >= 300)
    throw new Error(`sign-up of ${email}: ${response.status} ${await response.text()}`);
  return response;
}

// A new browser context on the site's start page. `prepare(context)` runs before the page is
// opened (init scripts, routes, the fake bridge); every request the page makes is recorded.
export async function openPage({ browser, site }, { contextOptions = {}, prepare } = {}) {
  const context = await browser.newContext({ reducedMotion: "reduce", ...contextOptions });
  if (prepare) await prepare(context);
  const page = await context.newPage();
  const requests = [];
  page.on("request", (request) => requests.push(request));
  await page.goto(`${site.url}/`);
  return { context, page, requests };
}

// E-mail sign-in through the page, into the main view; onboarding is skipped unless the flow
// is about it.
export async function signIn(page, email, { password = "secret-pass", dismiss = true } = {}) {
  await page.getByRole("button", { name: "Sign in with email" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.locator('[data-view="main"]').waitFor();
  if (dismiss) await dismissOnboarding(page);
}

// Sign-up through the page's own form, then sign-in with the new account; answers the address.
export async function signUpThroughPage(page, { name, label = "user" }) {
  const email = newEmail(label);
  await page.getByRole("button", { name: "Create an account" }).click();
  await page.getByLabel("Name").fill(name);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill("secret-pass");
  await page.getByRole("button", { name: "Create account" }).click();
  await page.getByRole("button", { name: "Go to Sign in" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill("secret-pass");
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.locator('[data-view="main"]').waitFor();
  await dismissOnboarding(page);
  return email;
}

// A new user signed in on a page of its own: openPage's options, and `label` for the address,
// `data` for the user's metadata, `dismiss` for onboarding.
export async function signedInPage(stands, { label = "user", data, dismiss = true, ...pageOptions } = {}) {
  const email = newEmail(label);
  await createUser(stands.backend.url, email, { data });
  const opened = await openPage(stands, pageOptions);
  await signIn(opened.page, email, { dismiss });
  return { ...opened, email };
}

// Desktop mode: the fake shell bridge in every page of the context (see fake_shell.mjs).
export function withFakeBridge(
  context,
  { redirect = "http://127.0.0.1:9/callback", serviceInfo = null, diagnostics = null } = {},
) {
  return context.addInitScript(installFakeShell, { redirect, serviceInfo, diagnostics });
}

// Screenshots of the views for people reviewing a test run, when the run names a folder.
export async function keepScreenshot(page, name) {
  const folder = process.env.HALCYRA_TEST_OUTPUT;
  if (!folder) return;
  mkdirSync(join(folder, "ui"), { recursive: true });
  await page.screenshot({ path: join(folder, "ui", `${name}.png`) });
}

// A new account meets the onboarding questionnaire and then the quick guide over the overlay;
// flows about other features skip both the way a user would.
export async function dismissOnboarding(page) {
  const welcome = page.getByRole("dialog", { name: "Welcome to HalcyraAI" });
  try {
    await welcome.waitFor({ timeout: 5000 });
  } catch {
    return;
  }
  await page.getByRole("button", { name: "Skip for now" }).click();
  await page
    .getByText("Step 1 of 3")
    .waitFor({ timeout: 5000 })
    .catch(() => undefined);
  await page.keyboard.press("Escape");
  await page
    .getByRole("dialog")
    .waitFor({ state: "detached", timeout: 5000 })
    .catch(() => undefined);
}
