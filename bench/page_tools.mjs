// What the page benchmarks share: the books generator, built when missing and run at a
// scale, and the headless host as they start it: its own data folder (a copy of
// `books` when given), a token of its own, port 0, and its cloud request pointed at
// `cloud` when given. Resolves once the host printed where it listens and its launch
// address; `call` runs a bridge command, `stop` ends the host.
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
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

/** Builds the books generator (build-bench/brivel_bench) unless it is there or BRIVEL_BENCH names it. */
export function buildGenerator(repoRoot, generator) {
  if (existsSync(generator)) return;
  if (process.env.BRIVEL_BENCH) throw new Error(`${generator} is missing`);
  console.log('building the books generator (build-bench/brivel_bench) ...');
  const steps = [
    ['cmake', ['-S', 'app/backend', '-B', 'build-bench', '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DBRIVEL_WITH_WINDOW=OFF']],
    ['cmake', ['--build', 'build-bench', '--target', 'brivel_bench', '-j', process.env.JOBS || '3']],
  ];
  for (const [cmd, args] of steps) {
    const r = spawnSync(cmd, args, { cwd: repoRoot, stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed`);
  }
}

/** Generated books at `scale` of the generator's full size, as a database file in `dir`. */
export function generateBooks(generator, dir, scale) {
  const file = path.join(dir, `books-${scale}.db`);
  const r = spawnSync(generator, ['--db', file, '--scale', String(scale), '--generate-only'], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`generating the books failed:\n${r.stdout}${r.stderr}`);
  return file;
}
