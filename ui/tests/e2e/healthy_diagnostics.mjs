// What the desktop flows' fake shell reports about the machine: the shell's and the audio
// service's reports recorded on a healthy machine, the latter served over HTTP on 127.0.0.1 as
// the service's GET /diagnostics. Every other service route answers 503, as a service that is
// still warming up would, so the page's audio calls fail as they do with no service at all.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { uiDir } from "./harness.mjs";

const recorded = (name) =>
  JSON.parse(readFileSync(join(uiDir, "core", "settings", "testdata", name), "utf8"));

export async function startHealthyDiagnostics() {
  const token = "7".repeat(48);
  const serviceReport = recorded("service_report.json");
  const server = createServer((request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const ok = request.method === "GET" && url.pathname === "/diagnostics";
    if (ok && url.searchParams.get("token") === token) {
      response.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
      response.end(JSON.stringify(serviceReport));
      return;
    }
    response.writeHead(ok ? 401 : 503, { "access-control-allow-origin": "*" });
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    serviceInfo: { state: "ready", http_port: port, ws_port: port, token, protocol: 2, version: "6.0.0" },
    nativeReport: recorded("native_report.json"),
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
