// Starts the headless backend for one test run, in test mode (native dialogs answered from
// the queues the tests fill), and gives the tests its bridge: commands, dialog answers and
// the messages it showed. The browser opens the page through the launch path with the run's
// bearer token, which sets the session cookie the host requires for the page. When the host does not serve the page itself,
// a loopback page server stands in front of it: it serves app/dist with the host's token
// injected and forwards the bridge paths, so the page sees the same origin either way.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, statSync, rmSync } from 'node:fs';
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

// What a run leaves must go when it ends, however it ends: the hosts it started and the
// folders it made. Each is listed here until it is cleaned up; on exit, on SIGINT/SIGTERM and
// on an uncaught error the rest are killed and removed. A host is also told our pid, and ends
// by itself when this process is gone (even killed outright).
const leftovers = new Set();

/** Registers `clean` (synchronous) to run when the run ends; returns a function that runs it now, once. */
export function cleanUpAtExit(clean) {
  const entry = { clean };
  leftovers.add(entry);
  return () => {
    if (!leftovers.delete(entry)) return;
    clean();
  };
}

/** A new temporary folder, removed when the run ends unless removed before. */
export function tempFolder(prefix) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  return { dir, remove: cleanUpAtExit(() => rmSync(dir, { recursive: true, force: true })) };
}

function cleanAll() {
  for (const entry of [...leftovers]) {
    leftovers.delete(entry);
    try {
      entry.clean();
    } catch {
      // the rest still go
    }
  }
}
process.on('exit', cleanAll);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    cleanAll();
    process.exit(128 + (signal === 'SIGINT' ? 2 : signal === 'SIGTERM' ? 15 : 1));
  });
}

/** Resolves once `child` has exited; SIGTERM first, SIGKILL after `limitMs`. */
export function stopProcess(child, limitMs = 10000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), limitMs);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

export function headlessBinary() {
  return process.env.BRIVEL_HEADLESS || path.join(repoRoot, 'build/brivel-headless');
}

/** Resolves with the host's address once it prints where it listens; rejects if it exits first. */
export function waitForListening(child) {
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    // Sized for a loaded machine: a start normally takes well under a second.
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`brivel-headless did not start within 60 s\n${out}${err}`));
    }, 60000);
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
  const data = tempFolder('brivel-e2e-data-');
  const dataDir = data.dir;
  const child = spawn(headlessBinary(), ['--port', '0'], {
    env: {
      ...process.env,
      XDG_DATA_HOME: dataDir,
      BRIVEL_HEADLESS_TOKEN: token,
      BRIVEL_HEADLESS_TEST_MODE: '1',
      BRIVEL_HEADLESS_END_WITH: String(process.pid),
      ...(cloudUrl ? { BRIVEL_TEST_CLOUD_URL: cloudUrl } : {}),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const killAtExit = cleanUpAtExit(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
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
    /** Ends the host and removes its data folder. */
    async stop() {
      if (pageServer) await pageServer.close();
      await stopProcess(child);
      killAtExit();
      data.remove();
    },
  };
}
