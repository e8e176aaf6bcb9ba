// A plain page served on a loopback port, loaded as the development UI source
// so that shell tests see the shell's own behaviour without the real UI
// reacting to events (the real UI closes the app on a close request before sign-in).
import http from 'node:http';

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>HalcyraAI</title></head>
<body style="background: transparent"><div id="root">shell test page</div></body></html>`;

export async function startPageServer() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: () => server.close(),
  };
}
