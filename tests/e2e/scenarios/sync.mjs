// Cloud synchronisation through the real pages, the headless backend and the fake cloud:
// the background cycle pushes what the pages queued and pulls what another device pushed;
// the settings cards push and pull everything and send invitations; a new device restores
// the organization through the gate. What the pages say is checked against what the fake
// cloud received and what the backend holds.
import { randomUUID } from 'node:crypto';

const EPOCH = '1970-01-01T00:00:00Z';

export function register(t) {
  // A cloud account of its own per scenario, so each one can run alone.
  async function cloudSession(env, who) {
    if (!env.cloud.users.has(who.email)) env.cloud.addUser(who.name, who.email, who.password);
    const b = await t.newBrowser(env, { cloud: 'fake' });
    const { page } = b;
    await page.goto(env.host.pageUrl);
    await t.loginCard(page).waitFor();
    await t.signIn(page, who);
    return b;
  }

  async function needSync(env) {
    const org = await t.ensureOrganization(env, null);
    if (!org) t.skip('the shell is not reachable: the backend lacks the organization commands');
    if (!(await env.host.hasCommand('export_all_for_sync', { organizationId: org.id }))) t.skip('the backend lacks the sync commands');
    return org;
  }

  const call = async (env, cmd, args) => {
    const r = await env.host.invoke(cmd, args);
    t.assert(r.ok, `${cmd} failed: ${JSON.stringify(r.value)}`);
    return r.value;
  };

  // The cloud knows the organization as `who`'s and holds every row of its books, and this
  // device has none of it, as a new device: the books as exported before they were removed.
  async function onlyInTheCloud(env, org, who) {
    if (!env.cloud.users.has(who.email)) env.cloud.addUser(who.name, who.email, who.password);
    const books = await call(env, 'export_all_for_sync', { organizationId: org.id });
    env.cloud.orgs.set(org.id, { id: org.id, name: org.name, business_type: org.business_type, owner: env.cloud.users.get(who.email).id });
    env.cloud.synced.delete(org.id);
    env.cloud.seed(org.id, books);
    await call(env, 'delete_organization', { organizationId: org.id });
    return books;
  }

  async function until(what, check, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // The page's cloud calls, seen from inside the page from its next load on: each request is
  // listed when the page makes it and marked read one task after the page has read its
  // answer, by when everything the page does with that answer (its own chain of promises,
  // a following request included) has been done.
  const watchCloudCalls = (page) =>
    page.addInitScript(() => {
      const calls = (window.__brivelCloudCalls = []);
      const fetch0 = window.fetch.bind(window);
      window.fetch = (input, init) => {
        const call = { path: new URL(input instanceof Request ? input.url : String(input), location.href).pathname, read: false };
        calls.push(call);
        return fetch0(input, init).then((res) => {
          for (const reader of ['text', 'json', 'arrayBuffer', 'blob']) {
            const read = res[reader].bind(res);
            res[reader] = () => {
              const body = read();
              body.finally(() => setTimeout(() => (call.read = true))).catch(() => {});
              return body;
            };
          }
          return res;
        });
      };
    });

  // The page keeps each row's queued records under a key of its own, in queue order by `seq`.
  // What the books hold for the cloud: the outbox the page pushes from.
  const outboxOf = async (env, org) => (await call(env, 'take_sync_outbox', { organizationId: org.id, limit: null })).records;
  const queueOf = (page) =>
    page.evaluate(() => {
      const all = [];
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key?.startsWith('brivel-sync-queue:')) all.push(...JSON.parse(localStorage.getItem(key)));
      }
      return all.sort((a, b) => a.seq - b.seq).map((q) => q.record);
    });

  t.scenario('sync: the background cycle pushes recorded changes and pulls those of another device', async (env) => {
    const org = await needSync(env);
    const who = { name: 'Dewi', email: 'dewi@sync.id', password: 'sinkron-123' };
    const b = await cloudSession(env, who);
    const { page } = b;
    try {
      await page.locator('.app-shell').waitFor({ timeout: 15000 });
      const token = await t.storage(page, 'brivel-token');
      t.assert(token?.startsWith('cloud-'), 'a cloud sign-in stores the token');

      // The cycle at start: what the books recorded is pushed, then a pull from the beginning.
      const firstPull = await until('the first pull', () => env.cloud.pulls.find((p) => p.token === token));
      t.equal(firstPull.body, { organization_id: org.id, since: EPOCH }, 'first pull');
      await until('the sync time', () => t.storage(page, 'brivel-last-sync'));
      t.equal(await outboxOf(env, org), [], 'outbox after the first cycle');
      const lastPull = await t.storage(page, 'brivel-last-pull');
      t.assert(lastPull, 'the pull time is stored');

      // A contact made on this device is recorded in the books' outbox ...
      await page.locator('.nav-item', { hasText: 'Kontak' }).first().click();
      await page.getByRole('heading', { name: 'Kontak', exact: true }).waitFor();
      await page.getByRole('button', { name: '+ Tambah Kontak' }).click();
      await page.getByLabel('Nama *').fill('Toko Sebelah');
      await page.getByLabel('Tipe *').selectOption('supplier');
      await page.getByRole('button', { name: 'Simpan', exact: true }).click();
      await page.locator('tbody tr', { hasText: 'Toko Sebelah' }).waitFor();
      const queued = await outboxOf(env, org);
      t.equal(queued.map((r) => [r.entity_type, r.data?.name]), [['contact', 'Toko Sebelah']], 'outbox after adding a contact');
      t.equal(await queueOf(page), [], 'the page queues nothing of its own');

      // ... while another device has pushed a contact of its own, later than the last pull
      // (the cloud hands out what it received after the time it answered that pull).
      await until('the clock to pass the last pull', () => new Date().toISOString() > lastPull);
      const now = new Date().toISOString();
      const remoteId = randomUUID();
      env.cloud.seed(org.id, [
        {
          entity_type: 'contact',
          entity_id: remoteId,
          action: 'create',
          data: {
            id: remoteId, organization_id: org.id, name: 'Pelanggan Dari Ponsel', contact_type: 'customer',
            email: null, phone: '0812', address: null, tax_id: null, created_at: now, updated_at: now,
          },
          timestamp: now,
        },
      ]);

      // The next cycle (the page starts one when it loads) pushes the outbox, then pulls.
      const pushesBefore = env.cloud.pushes.length;
      await page.reload();
      await page.locator('.app-shell').waitFor({ timeout: 15000 });
      const push = await until('the push', () => env.cloud.pushes.slice(pushesBefore).find((p) => p.token === token));
      t.equal(push.body.organization_id, org.id, 'pushed organization');
      t.equal(push.body.entities.map((r) => [r.entity_type, r.entity_id]), queued.map((r) => [r.entity_type, r.entity_id]), 'pushed records');
      t.equal(push.body.device_id, await t.storage(page, 'brivel-device-id'), 'device id');
      const pull = await until('the pull after the push', () => env.cloud.pulls.filter((p) => p.token === token)[1]);
      t.equal(pull.body.since, lastPull, 'the second pull asks from the stored time');
      t.equal(await outboxOf(env, org), [], 'outbox after the accepted push');
      const contacts = await until('the pulled contact', async () => {
        const list = await call(env, 'list_contacts', { organizationId: org.id });
        return list.some((c) => c.id === remoteId) ? list : null;
      });
      const pulled = contacts.find((c) => c.id === remoteId);
      t.equal([pulled.name, pulled.contact_type, pulled.phone], ['Pelanggan Dari Ponsel', 'customer', '0812'], 'pulled contact');

      // A refused push keeps the outbox and skips the pull.
      await page.locator('.nav-item', { hasText: 'Kontak' }).first().click();
      await page.getByRole('button', { name: '+ Tambah Kontak' }).click();
      await page.getByLabel('Nama *').fill('Bengkel Pak Joko');
      await page.getByLabel('Tipe *').selectOption('customer');
      await page.getByRole('button', { name: 'Simpan', exact: true }).click();
      await page.locator('tbody tr', { hasText: 'Bengkel Pak Joko' }).waitFor();
      env.cloud.pushAnswers.push({ status: 503, body: { error: 'Sedang pemeliharaan' } });
      const pullsBefore = env.cloud.pulls.length;
      const refusedBefore = env.cloud.pushes.length;
      await watchCloudCalls(page);
      await page.reload();
      await page.locator('.app-shell').waitFor({ timeout: 15000 });
      await until('the refused push', () => env.cloud.pushes.length > refusedBefore);
      const cloudCalls = await until('the page to have dealt with the refusal', () =>
        page.evaluate(() => {
          const calls = window.__brivelCloudCalls;
          return calls.some((c) => c.path.endsWith('/sync/push') && c.read) ? calls.map((c) => c.path) : null;
        }),
      );
      t.equal(cloudCalls.filter((p) => p.endsWith('/sync/pull')), [], 'pulls the page made after a refused push');
      t.equal(env.cloud.pulls.length, pullsBefore, 'pulls after a refused push');
      t.equal((await outboxOf(env, org)).map((r) => r.data?.name), ['Bengkel Pak Joko'], 'outbox after a refused push');
    } finally {
      await b.close();
    }
  });

  t.scenario('sync: with local storage full a save is reported once as saved and the next sync pushes what the books recorded', async (env) => {
    const org = await needSync(env);
    const customer = await call(env, 'create_contact', { input: { organization_id: org.id, name: 'Toko Penuh', contact_type: 'customer' } });
    const who = { name: 'Wulan', email: 'wulan@sync.id', password: 'sinkron-321' };
    const b = await cloudSession(env, who);
    const { page } = b;
    try {
      await page.locator('.app-shell').waitFor({ timeout: 15000 });
      await until('the first cycle', () => t.storage(page, 'brivel-last-sync'));

      // Fill local storage up to its quota, then leave a little room: enough for small
      // values, too little for any record of the queue.
      await page.evaluate(() => {
        const sizes = [];
        for (let size = 1 << 20; size >= 1; ) {
          try {
            localStorage.setItem(`filler-${sizes.length}`, 'x'.repeat(size));
            sizes.push(size);
          } catch {
            size >>= 1;
          }
        }
        const big = sizes.findIndex((n) => n >= 4096);
        localStorage.setItem(`filler-${big}`, 'x'.repeat(sizes[big] - 300));
      });
      const seen = (await env.host.messages()).length;
      const invoicesBefore = (await call(env, 'list_invoices', { organizationId: org.id })).length;

      // An invoice saved with a double press: stored once, shown as saved.
      await page.locator('.nav-item', { hasText: 'Penjualan' }).first().click();
      await page.getByRole('button', { name: '+ Faktur Baru' }).click();
      await page.locator('#sales-customer').selectOption(customer.id);
      await page.getByLabel('Deskripsi baris 1').fill('Rak besi');
      await page.getByLabel('Harga baris 1').fill('1000000');
      await page.getByRole('button', { name: 'Simpan Faktur' }).dblclick();
      await page.getByRole('button', { name: '+ Faktur Baru' }).waitFor();
      const invoices = await call(env, 'list_invoices', { organizationId: org.id });
      t.equal(invoices.length, invoicesBefore + 1, 'invoices after a double press');
      const invoice = invoices[0];
      await page.locator('tbody tr', { hasText: invoice.invoice_number }).waitFor();

      // A payment of 400,000 with a double press is received once.
      await page.locator('tbody tr', { hasText: invoice.invoice_number }).getByRole('button', { name: 'Bayar' }).click();
      await page.locator('#sales-pay-amount').fill('400000');
      await page.getByRole('button', { name: 'Terima' }).dblclick();
      await page.getByTestId('detail-status').filter({ hasText: 'Sebagian' }).waitFor();
      await page.getByRole('button', { name: 'Terima' }).waitFor();
      t.equal((await call(env, 'get_invoice_detail', { invoiceId: invoice.id })).total_paid, 400000, 'received after a double press');
      t.equal((await env.host.messages()).slice(seen), [], 'messages shown while saving');

      // The page's storage plays no part: the books recorded the invoice and its payment.
      t.equal(await queueOf(page), [], 'queue with storage full');
      const held = (await outboxOf(env, org)).map((r) => `${r.entity_type}/${r.entity_id}`);
      t.assert(held.includes(`invoice/${invoice.id}`), 'the outbox holds the invoice');

      // The next sync (one runs when the page loads) pushes what the outbox holds.
      const token = await t.storage(page, 'brivel-token');
      const pushesBefore = env.cloud.pushes.length;
      await page.reload();
      await page.locator('.app-shell').waitFor({ timeout: 15000 });
      const push = await until('the push', () => env.cloud.pushes.slice(pushesBefore).find((p) => p.token === token));
      const pushed = new Set(push.body.entities.map((r) => `${r.entity_type}/${r.entity_id}`));
      t.equal(held.filter((k) => !pushed.has(k)), [], 'outbox rows missing from the push');
      await until('the emptied outbox', async () => (await outboxOf(env, org)).length === 0);
      await page.locator('.nav-item', { hasText: 'Pengaturan' }).click();
      await page.getByTestId('cloud-sync-card').getByText('Sync Aktif').waitFor();
    } finally {
      await b.close();
    }
  });

  t.scenario('sync: the settings cards push and pull everything and send invitations', async (env) => {
    const org = await needSync(env);
    const who = { name: 'Rudi', email: 'rudi@sync.id', password: 'sinkron-456' };
    const b = await cloudSession(env, who);
    const { page } = b;
    try {
      await page.locator('.app-shell').waitFor({ timeout: 15000 });
      // The start-up's recurring run queues, as it succeeds, the entries written around the
      // page (by the host): the card counts the queue once that has settled.
      const queue = await until('a settled queue', async () => {
        const before = await queueOf(page);
        await new Promise((r) => setTimeout(r, 500));
        const after = await queueOf(page);
        return before.length === after.length ? after : null;
      });
      await page.locator('.nav-item', { hasText: 'Pengaturan' }).click();
      await page.getByRole('heading', { name: 'Pengaturan' }).waitFor();
      const card = page.getByTestId('cloud-sync-card');
      await card.getByText('Sync Aktif').waitFor();
      await card.getByText(`Antrian: ${queue.length} item menunggu push`).waitFor();

      // Full push: every syncable row, whatever the queue holds; the queue stays as it was.
      env.cloud.synced.delete(org.id);
      const exported = await call(env, 'export_all_for_sync', { organizationId: org.id });
      t.assert(exported.length > 0, 'the organization has rows to push');
      await card.getByRole('button', { name: 'Sync Ulang Semua Data' }).click();
      await page.getByTestId('sync-push-message').filter({ hasText: `Berhasil sync ${exported.length} data ke cloud.` }).waitFor();
      t.equal(env.cloud.synced.get(org.id).length, exported.length, 'records the cloud holds');
      const push = env.cloud.pushes.at(-1);
      t.equal(push.body.entities.map((r) => r.entity_id), exported.map((r) => r.entity_id), 'pushed records');
      t.equal(await queueOf(page), queue, 'queue after the full push');
      await card.getByText(/^Push terakhir: /).waitFor();

      // Full pull: asks for everything, after a Yes, and applies it all.
      const pullsBefore = env.cloud.pulls.length;
      await t.answerNo(env, page, card.getByRole('button', { name: 'Tarik Data dari Cloud' }));
      t.equal(env.cloud.pulls.length, pullsBefore, 'pulls after answering No');
      await env.host.answerDialogs({ ask: ['Yes'] });
      await card.getByRole('button', { name: 'Tarik Data dari Cloud' }).click();
      const n = exported.length;
      const pullMessage = page.getByTestId('sync-pull-message');
      await pullMessage.waitFor({ timeout: 15000 });
      t.equal(
        await pullMessage.textContent(),
        `Berhasil menarik ${n} data (diterapkan ${n}, dilewati 0). Muat ulang halaman untuk melihat data.`,
        'pull message',
      );
      t.equal(env.cloud.pulls.at(-1).body, { organization_id: org.id, since: EPOCH }, 'full pull request');
      t.equal(await call(env, 'export_all_for_sync', { organizationId: org.id }).then((l) => l.length), n, 'rows after applying the pull');
      await card.getByText(/^Pull terakhir: /).waitFor();

      // Invitations: the first one is sent, the same address again is refused by the cloud.
      const email = 'akuntan@kantor-pajak.id';
      const seen = (await env.host.messages()).length;
      await page.locator('#invite-email').fill(email);
      await page.locator('#invite-role').selectOption('viewer');
      await page.getByRole('button', { name: 'Undang', exact: true }).click();
      await until('the invitation message', async () => (await env.host.messages()).length > seen);
      t.equal((await env.host.messages()).slice(seen).map((m) => m.message), [`Undangan terkirim ke ${email}`], 'message after inviting');
      t.equal(env.cloud.invites.at(-1).orgId, org.id, 'invited organization');
      t.equal(env.cloud.invites.at(-1).body, { email, role: 'viewer' }, 'invitation');
      t.equal(await page.locator('#invite-email').inputValue(), '', 'e-mail field after a sent invitation');
      await page.locator('#invite-email').fill(email);
      await page.getByRole('button', { name: 'Undang', exact: true }).click();
      await until('the refusal message', async () => (await env.host.messages()).length > seen + 1);
      t.equal((await env.host.messages()).at(-1).message, `${email} sudah diundang`, 'message after inviting twice');
      t.equal(await page.locator('#invite-email').inputValue(), email, 'e-mail field after a refusal');
      await card.scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${t.artifacts}/sync-settings.png` });
    } finally {
      await b.close();
    }
  });

  t.scenario('sync: a new device restores the organization from the cloud through the gate', async (env) => {
    const org = await needSync(env);
    if (!env.host.cloudUrl) t.skip('the headless host was not pointed at the fake cloud');
    const who = { name: 'Maya', email: 'maya@sync.id', password: 'sinkron-789' };
    // A new device: no local organization, a fresh browser profile.
    const books = await onlyInTheCloud(env, org, who);
    t.equal((await env.host.invoke('get_organization')).value, null, 'local organization before the restore');
    const b = await cloudSession(env, who);
    const { page } = b;
    try {
      const entry = page.locator('.org-gate-entry', { hasText: org.name });
      await page.getByText('Data Anda Ditemukan').waitFor({ timeout: 15000 });
      await page.getByText('Pilih organisasi untuk diunduh ke perangkat ini:').waitFor();
      await page.screenshot({ path: `${t.artifacts}/sync-gate.png` });
      await entry.click();
      await page.locator('.app-shell').waitFor({ timeout: 20000 });

      const restored = (await env.host.invoke('get_organization')).value;
      t.equal([restored?.id, restored?.name], [org.id, org.name], 'restored organization');
      const pull = env.cloud.pulls.find((p) => p.body.organization_id === org.id && p.token === env.cloud.tokenOf(who.email));
      t.equal(pull?.body.since, EPOCH, 'the gate pulls everything');
      const after = await call(env, 'export_all_for_sync', { organizationId: org.id });
      const key = (r) => `${r.entity_type}/${r.entity_id}`;
      t.equal(after.map(key).sort(), books.map(key).sort(), 'rows on the new device');
      const names = (list) => list.filter((r) => r.entity_type === 'contact').map((r) => r.data.name).sort();
      t.equal(names(after), names(books), 'restored contacts');
    } finally {
      await b.close();
    }
  });

  t.scenario('sync: a restore the cloud refuses says so, opens no books, and "Coba lagi" finishes it', async (env) => {
    const org = await needSync(env);
    if (!env.host.cloudUrl) t.skip('the headless host was not pointed at the fake cloud');
    const who = { name: 'Rina', email: 'rina@sync.id', password: 'sinkron-321' };
    const books = await onlyInTheCloud(env, org, who);

    const b = await cloudSession(env, who);
    const { page } = b;
    try {
      env.cloud.pullAnswers.push({ status: 503, body: { error: 'Service Unavailable' } });
      await page.locator('.org-gate-entry', { hasText: org.name }).click({ timeout: 15000 });
      const alert = page.getByRole('alert');
      await alert.waitFor({ timeout: 15000 });
      t.equal(await alert.textContent(), 'Gagal: cloud menolak permintaan data (HTTP 503) — "Service Unavailable". Data organisasi belum dipulihkan.', 'the gate says why');
      t.equal(await page.locator('.app-shell').count(), 0, 'no books open after the refusal');

      // A reload does not open the half-made organization either.
      await page.reload();
      await page.getByRole('button', { name: 'Coba lagi' }).waitFor({ timeout: 15000 });
      t.equal(await page.locator('.app-shell').count(), 0, 'no books open after a reload');

      const pullsBefore = env.cloud.pulls.length;
      await page.getByRole('button', { name: 'Coba lagi' }).click();
      await page.locator('.app-shell').waitFor({ timeout: 20000 });
      const after = await call(env, 'export_all_for_sync', { organizationId: org.id });
      const key = (r) => `${r.entity_type}/${r.entity_id}`;
      t.equal(after.map(key).sort(), books.map(key).sort(), 'rows on the new device');
      // The background cycle that starts with the books asks only for what came after the restore.
      const later = await until('the background pull', () => env.cloud.pulls.slice(pullsBefore).find((p) => p.body.since !== EPOCH));
      t.assert(later.body.since > EPOCH, 'the restore stored the pull mark');
    } finally {
      await b.close();
    }
  });
}
