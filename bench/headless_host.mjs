// The headless host as the page benchmarks start it: its own data folder (a copy of
// `books` when given), a token of its own, port 0, and its cloud request pointed at
// `cloud` when given. Resolves once the host printed where it listens and its launch
// address; `call` runs a bridge command, `stop` ends the host.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import path from 'node:path';

export async function startHost(headless, dir, name, books, { cloud, startMs = 30000 } = {}) {
  const dataHome = path.join(dir, `data-${name}`);
  const appDir = path.join(dataHome, 'id.brivel.pembukuan');
  mkdirSync(appDir, { recursive: true, mode: 0o700 });
  if (books) copyFileSync(books, path.join(appDir, 'project_velmor.db'));
  const token = randomBytes(16).toString('hex');
  const env = { ...process.env, XDG_DATA_HOME: dataHome, BRIVEL_HEADLESS_TOKEN: token };
  if (cloud) env.BRIVEL_TEST_CLOUD_URL = cloud;
  const child = spawn(headless, ['--port', '0'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // The host prints where it listens and then the one-time launch address that sets the
  // page's session cookie; the page itself answers 401 without it.
  const { url, launchUrl } = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`brivel-headless did not start:\n${out}`)), startMs);
    child.stdout.on('data', (d) => {
      out += d;
      const listening = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
      const launch = out.match(/^open (http:\/\/127\.0\.0\.1:\d+\/launch\?\S+)$/m);
      if (listening && launch) {
        clearTimeout(timer);
        resolve({ url: listening[1], launchUrl: launch[1] });
      }
    });
    child.stderr.on('data', (d) => (out += d));
    child.on('exit', (code) => reject(new Error(`brivel-headless exited with ${code}:\n${out}`)));
  });
  const call = async (cmd, args = {}) => {
    const res = await fetch(`${url}/invoke/${cmd}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify(args),
    });
    const value = await res.json();
    if (!res.ok) throw new Error(`${cmd}: ${JSON.stringify(value)}`);
    return value;
  };
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill('SIGTERM');
    });
  return { url, launchUrl, call, stop, pid: child.pid };
}
