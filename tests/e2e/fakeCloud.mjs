// A small stand-in for the cloud service: sign-up, sign-in and organization registration.
// It answers CORS for the app scheme's origin and for loopback origins only, like the
// real service must, and keeps everything in memory for the test that started it.
import http from 'node:http';
import { randomUUID } from 'node:crypto';

function allowedOrigin(origin) {
  if (!origin) return null;
  if (origin === 'app://localhost') return origin;
  try {
    const u = new URL(origin);
    if (u.protocol === 'http:' && (u.hostname === '127.0.0.1' || u.hostname === 'localhost')) return origin;
  } catch {
    // not an origin at all
  }
  return null;
}

export async function startFakeCloud() {
  const users = new Map(); // email -> {id, name, email, password}
  const tokens = new Map(); // token -> user id
  const orgCreates = []; // {token, body}
  const requests = []; // {method, path}
  const aiAsks = []; // {token, body}
  const aiScans = []; // {token, body}

  const server = http.createServer(async (req, res) => {
    const origin = allowedOrigin(req.headers.origin);
    const cors = origin
      ? {
          'Access-Control-Allow-Origin': origin,
          'Access-Control-Allow-Headers': 'Content-Type, Authorization',
          'Access-Control-Allow-Methods': 'POST, OPTIONS',
          Vary: 'Origin',
        }
      : {};
    const send = (status, body) => {
      res.writeHead(status, { 'Content-Type': 'application/json', ...cors });
      res.end(JSON.stringify(body));
    };
    requests.push({ method: req.method, path: req.url });
    if (req.method === 'OPTIONS') {
      res.writeHead(origin ? 204 : 403, cors);
      res.end();
      return;
    }
    let raw = '';
    for await (const chunk of req) raw += chunk;
    let body;
    try {
      body = raw ? JSON.parse(raw) : {};
    } catch {
      send(400, { error: 'Body bukan JSON' });
      return;
    }
    const issue = (user) => {
      const token = `cloud-${randomUUID()}`;
      tokens.set(token, user.id);
      return { token, user: { id: user.id, name: user.name, email: user.email } };
    };
    if (req.method === 'POST' && req.url === '/auth/register') {
      if (!body.email || !body.password || !body.name) return send(400, { error: 'Data tidak lengkap' });
      if (users.has(body.email)) return send(409, { error: 'Email sudah terdaftar di cloud' });
      const user = { id: randomUUID(), name: body.name, email: body.email, password: body.password };
      users.set(body.email, user);
      return send(201, issue(user));
    }
    if (req.method === 'POST' && req.url === '/auth/login') {
      const user = users.get(body.email);
      if (!user || user.password !== body.password) return send(401, { error: 'Email atau password salah' });
      return send(200, issue(user));
    }
    if (req.method === 'POST' && req.url === '/org/create') {
      const auth = req.headers.authorization ?? '';
      const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
      if (!tokens.has(token)) return send(401, { error: 'Unauthorized' });
      orgCreates.push({ token, body });
      return send(200, { ok: true });
    }
    if (req.method === 'POST' && (req.url === '/ai/ask' || req.url === '/ai/ocr')) {
      const auth = req.headers.authorization ?? '';
      const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
      if (!tokens.has(token)) return send(401, { error: 'Unauthorized' });
      if (req.url === '/ai/ask') {
        aiAsks.push({ token, body });
        return send(200, { message: `Jawaban cloud: ${body.question}`, data_references: ['Server Brivel'], ai_available: true });
      }
      aiScans.push({ token, body });
      // The "extraction" only reports what it was sent, so a test can check the upload.
      const size = Buffer.from(String(body.image_base64 ?? ''), 'base64').length;
      return send(200, {
        success: true,
        ai_available: true,
        vendor: 'Toko Fake',
        date: '2026-12-01',
        total: size * 1000.5,
        items: [{ description: `Gambar ${body.format}`, quantity: size, unit_price: 1000.5, amount: size * 1000.5 }],
        raw_text: null,
        message: '',
      });
    }
    send(404, { error: 'Not found' });
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    users,
    orgCreates,
    requests,
    aiAsks,
    aiScans,
    /** Adds an account directly, as if it had been made on another device. */
    addUser(name, email, password) {
      users.set(email, { id: randomUUID(), name, email, password });
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
