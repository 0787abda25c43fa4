// What a local process without the key can cost the headless host, and what the host costs
// when nobody calls it. Prints, for one host started on a fresh data folder:
//   - the CPU the idle host used in 20 s (goal: under 0.2 s);
//   - its resident memory at rest and after each of 8 rounds of 16 clients that send endless
//     header lines until the host cuts them off (goal: within 200 MB of rest);
//   - how long keyed calls took while 200 slow senders (one byte every half second)
//     reconnect whenever they are cut off (goal: each within a second).
// Usage: node bench/host_probe.mjs [path/to/brivel-headless]   (default build/brivel-headless)
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const binary = process.argv[2] || process.env.BRIVEL_HEADLESS || path.join(repoRoot, 'build/brivel-headless');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond; // utime, stime
}
function rssMb(pid) {
  const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  return kb / 1024;
}

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'brivel-host-probe-'));
const token = 'probe-token-0123456789abcdef';
const host = spawn(binary, ['--port', '0'], {
  env: { ...process.env, XDG_DATA_HOME: dataDir, BRIVEL_HEADLESS_TOKEN: token, BRIVEL_HEADLESS_END_WITH: String(process.pid) },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const cleanUp = () => {
  if (host.exitCode === null) host.kill('SIGKILL');
  rmSync(dataDir, { recursive: true, force: true });
};
process.on('exit', cleanUp);
for (const s of ['SIGINT', 'SIGTERM']) process.on(s, () => process.exit(1));

const port = await new Promise((resolve, reject) => {
  let out = '';
  const timer = setTimeout(() => reject(new Error('the host did not start within 60 s')), 60000);
  host.stdout.on('data', (d) => {
    out += d;
    const m = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
    if (m) {
      clearTimeout(timer);
      resolve(Number(m[1]));
    }
  });
  host.on('exit', (code) => reject(new Error(`the host exited with ${code}`)));
});

async function keyedCall() {
  const started = performance.now();
  const res = await fetch(`http://127.0.0.1:${port}/invoke/get_organization`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: '{}',
    signal: AbortSignal.timeout(30000),
  });
  await res.text();
  if (res.status !== 200) throw new Error(`keyed call answered ${res.status}`);
  return performance.now() - started;
}

// ---- idle ----
await keyedCall();
await sleep(2000);
const cpuBefore = cpuSeconds(host.pid);
await sleep(20000);
const idleCpu = cpuSeconds(host.pid) - cpuBefore;
console.log(`idle: ${idleCpu.toFixed(3)} s of CPU in 20 s (goal < 0.2 s)`);

// ---- header flood ----
/** A client that writes header lines as fast as the host takes them; resolves when cut off. */
function flooder(limitMs) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const block = 'X-Flood: ' + 'a'.repeat(100) + '\r\n';
    const chunk = Buffer.from(block.repeat(600));
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      socket.destroy();
      resolve();
    };
    const timer = setTimeout(finish, limitMs);
    const pump = () => {
      while (!done && socket.write(chunk));
    };
    socket.on('connect', () => {
      socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n');
      pump();
    });
    socket.on('drain', pump);
    socket.on('data', () => {});
    socket.on('error', finish);
    socket.on('close', finish);
  });
}

const rest = rssMb(host.pid);
console.log(`memory at rest: ${rest.toFixed(1)} MB`);
let highest = rest;
for (let round = 1; round <= 8; round++) {
  const started = Date.now();
  await Promise.all(Array.from({ length: 16 }, () => flooder(30000)));
  const now = rssMb(host.pid);
  highest = Math.max(highest, now);
  console.log(`flood round ${round}: ${now.toFixed(1)} MB (+${(now - rest).toFixed(1)}), clients cut off after ${Date.now() - started} ms`);
}
console.log(`after 8 rounds of 16 header-flood clients: +${(rssMb(host.pid) - rest).toFixed(1)} MB over rest, highest +${(highest - rest).toFixed(1)} MB (goal < 200 MB)`);

// ---- slow senders ----
let stopSlow = false;
let reconnects = 0;
function slowSender() {
  const socket = net.connect(port, '127.0.0.1');
  const text = 'POST /invoke/get_organization HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ' + 'a'.repeat(1000);
  let at = 0;
  const timer = setInterval(() => {
    if (stopSlow) return socket.destroy();
    socket.write(text[at++ % text.length]);
  }, 500);
  socket.on('data', () => {});
  socket.on('error', () => {});
  socket.on('close', () => {
    clearInterval(timer);
    if (!stopSlow) {
      reconnects++;
      slowSender();
    }
  });
}
for (let i = 0; i < 200; i++) slowSender();
await sleep(1000);
const latencies = [];
const until = Date.now() + 25000; // past the header limit, so the senders reconnect
while (Date.now() < until) {
  latencies.push(await keyedCall());
  await sleep(250);
}
stopSlow = true;
latencies.sort((a, b) => a - b);
const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))].toFixed(1);
console.log(
  `keyed calls among 200 slow senders (${reconnects} reconnects): ${latencies.length} calls, median ${at(0.5)} ms, ` +
    `95th ${at(0.95)} ms, slowest ${latencies.at(-1).toFixed(1)} ms (goal < 1000 ms)`,
);
process.exit(0);
