// Starts what the browser flows need: the backend stand-in on a free port with its own
// database, a bundle built against it, a loopback static server for that bundle, and Debian's
// Chromium through playwright-core (never a downloaded browser).
import { execFile, spawn } from "node:child_process";
import { createHmac } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

const run = promisify(execFile);
export const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = resolve(uiDir, "..", "dev", "backend");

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
    const timer = setTimeout(
      () => reject(new Error(`backend stand-in did not start in 20 s:\n${stderr}`)),
      20000,
    );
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

export async function launchBrowser() {
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium's sandbox cannot start as root; elsewhere it stays on.
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// The stand-in's service key for its dev secret: reads past row security, for checks.
function serviceKey() {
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

export async function setUp() {
  await ensureBackendDependencies();
  // A normal backend, and one whose access tokens expire within seconds.
  const [backend, shortBackend] = await Promise.all([
    startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1" }),
    startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1", HALCYRA_DEV_TOKEN_TTL: "3" }),
  ]);
  const [bundle, shortBundle] = await Promise.all([buildBundle(backend.url), buildBundle(shortBackend.url)]);
  const [site, shortSite] = await Promise.all([serveBundle(bundle), serveBundle(shortBundle)]);
  const browser = await launchBrowser();
  log(
    `backend ${backend.url}, site ${site.url}; short-lived tokens: backend ${shortBackend.url}, site ${shortSite.url}`,
  );
  return {
    backend,
    shortBackend,
    site,
    shortSite,
    browser,
    async tearDown() {
      await browser.close().catch(() => undefined);
      await Promise.all([site.stop(), shortSite.stop()]);
      await Promise.all([backend.stop(), shortBackend.stop()]);
      rmSync(bundle, { recursive: true, force: true });
      rmSync(shortBundle, { recursive: true, force: true });
    },
  };
}
