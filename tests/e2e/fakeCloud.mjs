// A small stand-in for the cloud service: sign-up, sign-in, organization registration and
// the list of a user's organizations, sync push and pull, and invitations.
// It answers CORS for the app scheme's origin and for loopback origins only, like the
// real service must, and keeps everything in memory for the test that started it.
// A pull answers at most `pullPageRecords` records, naming the next page by `next_cursor`
// (sent back as `cursor` with the same `since`); every page carries the first page's
// `server_time`. With `lean` (for books of a million entries) the records are kept as
// their JSON text and the push bodies are not kept.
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

export async function startFakeCloud({ pullPageRecords = 5000, lean = false } = {}) {
  const users = new Map(); // email -> {id, name, email, password}
  const tokens = new Map(); // token -> user id
  const orgCreates = []; // {token, body}
  const requests = []; // {method, path}
  const aiAsks = []; // {token, body}
  const aiScans = []; // {token, body}
  const orgs = new Map(); // org id -> {id, name, business_type, owner (user id)}
  const synced = new Map(); // org id -> [{record, at (ISO time received), device}]
  const pushes = []; // {token, body}
  const pulls = []; // {token, body}
  const invites = []; // {token, orgId, body}
  const pushAnswers = []; // queued overrides of the next push answers: {status, body}
  const pullAnswers = []; // queued overrides of the next pull answers: {status, body}

  const server = http.createServer(async (req, res) => {
    const origin = allowedOrigin(req.headers.origin);
    const cors = origin
      ? {
          'Access-Control-Allow-Origin': origin,
          'Access-Control-Allow-Headers': 'Content-Type, Authorization',
          'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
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
    const auth = req.headers.authorization ?? '';
    const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    const userId = tokens.get(token);
    if (req.method === 'POST' && req.url === '/org/create') {
      if (!userId) return send(401, { error: 'Unauthorized' });
      orgCreates.push({ token, body });
      if (!orgs.has(body.id)) orgs.set(body.id, { id: body.id, name: body.name, business_type: body.business_type, owner: userId });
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
    if (req.method === 'GET' && req.url === '/org/me') {
      if (!userId) return send(401, { error: 'Unauthorized' });
      const mine = [...orgs.values()].filter((o) => o.owner === userId).map(({ id, name, business_type }) => ({ id, name, business_type }));
      return send(200, mine);
    }
    if (req.method === 'POST' && req.url === '/sync/push') {
      if (!userId) return send(401, { error: 'Unauthorized' });
      pushes.push(lean ? { token, body: { organization_id: body.organization_id, device_id: body.device_id, count: body.entities?.length } } : { token, body });
      const override = pushAnswers.shift();
      if (override) return send(override.status ?? 200, override.body);
      const list = Array.isArray(body.entities) ? body.entities : [];
      const kept = synced.get(body.organization_id) ?? [];
      const at = new Date().toISOString();
      for (const record of list) kept.push(lean ? { text: JSON.stringify(record), at, device: body.device_id } : { record, at, device: body.device_id });
      synced.set(body.organization_id, kept);
      return send(200, { accepted: list.length, rejected: 0, errors: [] });
    }
    if (req.method === 'POST' && req.url === '/sync/pull') {
      if (!userId) return send(401, { error: 'Unauthorized' });
      pulls.push({ token, body });
      const pullOverride = pullAnswers.shift();
      if (pullOverride) return send(pullOverride.status ?? 200, pullOverride.body);
      const since = typeof body.since === 'string' ? body.since : '1970-01-01T00:00:00Z';
      // The cursor is "<place in the list>@<time of the first page>".
      const [placeText, firstTime] = typeof body.cursor === 'string' ? body.cursor.split('@') : ['0', new Date().toISOString()];
      const all = synced.get(body.organization_id) ?? [];
      let place = Math.max(0, Number(placeText) || 0);
      while (place < all.length && !(all[place].at > since)) place += 1;
      const texts = [];
      while (place < all.length && texts.length < pullPageRecords) {
        const r = all[place++];
        if (r.at > since) texts.push(r.text ?? JSON.stringify(r.record));
      }
      let more = false;
      for (let i = place; i < all.length && !more; i += 1) more = all[i].at > since;
      res.writeHead(200, { 'Content-Type': 'application/json', ...cors });
      const tail = more ? `,"next_cursor":${JSON.stringify(`${place}@${firstTime}`)}` : '';
      res.end(`{"entities":[${texts.join(',')}],"server_time":${JSON.stringify(firstTime)}${tail}}`);
      return;
    }
    const invite = req.method === 'POST' && req.url.match(/^\/org\/([^/]+)\/invite$/);
    if (invite) {
      if (!userId) return send(401, { error: 'Unauthorized' });
      const orgId = decodeURIComponent(invite[1]);
      if (invites.some((i) => i.orgId === orgId && i.body.email === body.email)) return send(409, { error: `${body.email} sudah diundang` });
      invites.push({ token, orgId, body });
      return send(200, { message: `Undangan terkirim ke ${body.email}` });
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
    orgs,
    synced,
    pushes,
    pulls,
    invites,
    pushAnswers,
    pullAnswers,
    /** The token the service gave the account with this e-mail most recently. */
    tokenOf(email) {
      const user = users.get(email);
      return user ? [...tokens.entries()].filter(([, id]) => id === user.id).map(([t]) => t).at(-1) : undefined;
    },
    /** Records kept for an organization, as another device would have pushed them. */
    seed(orgId, records, at = new Date().toISOString()) {
      const kept = synced.get(orgId) ?? [];
      for (const record of records) kept.push({ record, at, device: 'other-device' });
      synced.set(orgId, kept);
    },
    /** Adds an account directly, as if it had been made on another device. */
    addUser(name, email, password) {
      users.set(email, { id: randomUUID(), name, email, password });
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
