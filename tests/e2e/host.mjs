// Starts the headless backend for one test run, in test mode (native dialogs answered from
// the queues the tests fill), and gives the tests its bridge: commands, dialog answers and
// the messages it showed. The browser opens the page through the launch path with the run's
// bearer token, which sets the session cookie the host requires for the page. When the host does not serve the page itself,
// a loopback page server stands in front of it: it serves app/dist with the host's token
// injected and forwards the bridge paths, so the page sees the same origin either way.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, statSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const distDir = path.join(repoRoot, 'app/dist');

// Debian's Chromium, started without the background requests this closed network refuses.
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function headlessBinary() {
  return process.env.BRIVEL_HEADLESS || path.join(repoRoot, 'build/brivel-headless');
}

/** Resolves with the host's address once it prints where it listens; rejects if it exits first. */
export function waitForListening(child) {
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`brivel-headless did not start in time\n${out}${err}`)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.stderr.on('data', (d) => {
      err += d;
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`brivel-headless exited with ${code}\n${out}${err}`));
    });
  });
}

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

function injectToken(html, token) {
  return html.replace(/<head>/i, `<head>\n<meta name="brivel-headless-token" content="${token}">`);
}

async function startPageServer(hostUrl, token) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname.startsWith('/invoke/') || url.pathname.startsWith('/test/')) {
      let body = '';
      for await (const chunk of req) body += chunk;
      const answer = await fetch(hostUrl + req.url, {
        method: req.method,
        headers: { 'Content-Type': 'application/json', Authorization: req.headers.authorization ?? '' },
        body: req.method === 'GET' ? undefined : body,
      });
      res.writeHead(answer.status, { 'Content-Type': answer.headers.get('content-type') ?? 'application/json' });
      res.end(Buffer.from(await answer.arrayBuffer()));
      return;
    }
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    let file = path.join(distDir, rel);
    if (!file.startsWith(distDir) || !existsSync(file) || statSync(file).isDirectory()) file = path.join(distDir, 'index.html');
    let data = readFileSync(file);
    const ext = path.extname(file);
    if (ext === '.html') data = Buffer.from(injectToken(data.toString('utf8'), token));
    res.writeHead(200, { 'Content-Type': MIME[ext] ?? 'application/octet-stream' });
    res.end(data);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

/** Starts the host; `cloudUrl` (a loopback origin) replaces the cloud service for the backend's own request. */
export async function startHost({ cloudUrl } = {}) {
  const token = randomBytes(16).toString('hex');
  const dataDir = mkdtempSync(path.join(os.tmpdir(), 'brivel-e2e-data-'));
  const child = spawn(headlessBinary(), ['--port', '0'], {
    env: { ...process.env, XDG_DATA_HOME: dataDir, BRIVEL_HEADLESS_TOKEN: token, BRIVEL_HEADLESS_TEST_MODE: '1', ...(cloudUrl ? { BRIVEL_TEST_CLOUD_URL: cloudUrl } : {}) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const hostUrl = await waitForListening(child);

  const call = async (method, p, body) => {
    const res = await fetch(hostUrl + p, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      value = text;
    }
    return { status: res.status, value };
  };

  // Prefer the host's own page; fall back to serving the built page in front of it.
  let pageUrl = `${hostUrl}/launch?secret=${token}`;
  let pageServer = null;
  const index = await fetch(hostUrl + '/', { headers: { Authorization: `Bearer ${token}` } })
    .then((r) => (r.ok ? r.text() : ''))
    .catch(() => '');
  const servesPage = index.includes('brivel-headless-token');
  if (!servesPage) {
    if (!existsSync(path.join(distDir, 'index.html'))) throw new Error('app/dist/index.html is missing: run `npm run build` in app/ui first');
    pageServer = await startPageServer(hostUrl, token);
    pageUrl = pageServer.url;
  }

  return {
    hostUrl,
    cloudUrl: cloudUrl ?? null,
    pageUrl,
    servesPage,
    token,
    dataDir,
    /** Calls a command; resolves {ok, value} with ok false for a refusal or an unknown command. */
    async invoke(cmd, args = {}) {
      const { status, value } = await call('POST', `/invoke/${encodeURIComponent(cmd)}`, args);
      return { ok: status === 200, status, value };
    },
    async hasCommand(cmd, args = {}) {
      const r = await this.invoke(cmd, args);
      return r.status !== 404;
    },
    answerDialogs: (answers) => call('POST', '/test/dialog-answers', answers),
    messages: async () => (await call('GET', '/test/messages')).value,
    openedUrls: async () => (await call('GET', '/test/opened-urls')).value,
    async stop() {
      if (pageServer) await pageServer.close();
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
    },
  };
}
