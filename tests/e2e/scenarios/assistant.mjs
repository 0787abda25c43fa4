// The assistant through the real pages: offline, a question in the floating chat panel is
// answered by the backend's local advisor (the same answer the command gives) and scanning
// asks for a cloud sign-in; signed in to the (fake) cloud, the question goes to the cloud,
// and a scanned image is read through the backend and uploaded whole.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { tempFolder } from '../host.mjs';

export function register(t) {
  const { scenario, skip, assert, equal, newBrowser, loginCard, signUp, afterSignIn, ensureOrganization, storage, artifacts } = t;
  const shot = async (page, name) => {
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, `assistant-${name}.png`) });
  };

  /** The organization the shell opens on; a skip when the shell (or, when asked for, the local advisor) is missing. */
  async function prepare(env, { localAdvisor }) {
    const org = await ensureOrganization(env, null);
    if (!org) skip('the shell is not reachable: the backend lacks the organization commands');
    if (localAdvisor && !(await env.host.hasCommand('ask_ai_advisor', { organizationId: org.id, question: 'cek' }))) {
      skip('the backend lacks the assistant commands');
    }
    return org;
  }

  async function openShell(env, page, user) {
    await page.goto(env.host.pageUrl);
    await loginCard(page).waitFor();
    await signUp(page, user);
    if ((await afterSignIn(page)) !== 'shell') await ensureOrganization(env, page);
    await page.locator('.app-shell').waitFor({ timeout: 15000 });
  }

  /** Sends a question from the open panel and answers the text of the reply bubble. */
  async function ask(page, question) {
    const panel = page.locator('.ai-chat-panel');
    const before = await panel.locator('.ai-chat-msg.assistant').count();
    await panel.getByPlaceholder('Tanya sesuatu...').fill(question);
    await panel.getByPlaceholder('Tanya sesuatu...').press('Enter');
    const reply = panel.locator('.ai-chat-msg.assistant').nth(before);
    await reply.waitFor({ timeout: 15000 });
    equal(await panel.locator('.ai-chat-msg.user').last().textContent(), question, 'question shown');
    return reply;
  }

  scenario('assistant: a question asked offline gets the local answer in the chat panel', async (env) => {
    const org = await prepare(env, { localAdvisor: true });
    const question = 'Berapa kas saya saat ini?';
    const local = await env.host.invoke('ask_ai_advisor', { organizationId: org.id, question });
    assert(local.ok, `ask_ai_advisor failed: ${JSON.stringify(local.value)}`);

    const b = await newBrowser(env, { cloud: 'offline' });
    const { page } = b;
    await openShell(env, page, { name: 'Nina', email: 'nina@toko.id', password: 'rahasia123' });
    equal(await storage(page, 'brivel-token'), null, 'cloud token after an offline sign-up');

    // The button sits 76 px in from the bottom-right corner of the 1280 × 800 window.
    const bubble = page.getByRole('button', { name: 'Buka Asisten AI' });
    const box = await bubble.boundingBox();
    equal([box.x, box.y, box.width], [1280 - 76, 800 - 76, 52], 'button place and size');
    await bubble.click();
    const panel = page.locator('.ai-chat-panel');
    await panel.waitFor();
    await panel.getByText('Halo! Saya asisten AI Brivel. Tanyakan apa saja tentang keuangan usaha Anda.').waitFor();

    const reply = await ask(page, question);
    // The answer's "**…**" pairs are shown as bold text, without the stars.
    const shown = reply.locator('.ai-chat-msg-content > div').first();
    const bold = /\*\*([^]+?)\*\*/g;
    equal(await shown.textContent(), local.value.message.replace(bold, '$1'), 'answer text');
    equal(await shown.locator('strong').allTextContents(), [...local.value.message.matchAll(bold)].map((m) => m[1]), 'bold parts of the answer');
    const refs = local.value.data_references;
    if (refs.length > 0) await reply.getByText(`Sumber: ${refs.join(', ')}`).waitFor();
    equal(await panel.getByText('Sedang berpikir...').count(), 0, 'pending row after the answer');
    await shot(page, 'chat-offline');

    // Closed and reopened with the shortcut, on another page: the conversation stays.
    await panel.getByRole('button', { name: 'Tutup chat' }).click();
    await panel.waitFor({ state: 'detached' });
    await page.locator('.nav-item', { hasText: 'Laporan' }).click();
    await page.evaluate(() => (document.activeElement instanceof HTMLElement ? document.activeElement.blur() : undefined));
    await page.keyboard.press('Control+/');
    await panel.waitFor();
    equal(await panel.locator('.ai-chat-msg').count(), 3, 'messages after reopening');

    // Without a cloud sign-in a scan stops before reading anything.
    await page.locator('.nav-item', { hasText: 'Scan Dokumen' }).click();
    await page.getByRole('heading', { name: 'Scan Dokumen (OCR)' }).waitFor();
    await env.host.answerDialogs({ open: ['/tmp/tidak-ada/struk.jpg'] });
    await page.getByRole('button', { name: 'Pilih Gambar' }).click();
    await page.getByText('Scan dokumen memerlukan login ke akun cloud Brivel.').waitFor();
    await page.getByText('struk.jpg', { exact: true }).waitFor();

    equal(env.cloud.aiAsks.length + env.cloud.aiScans.length, 0, 'assistant requests that reached the cloud');
    await b.close();
  });

  scenario('assistant: a cloud user is answered by the cloud and a scanned image is uploaded whole', async (env) => {
    // Every answer here comes from the cloud; the local advisor is not needed.
    const org = await prepare(env, { localAdvisor: false });
    const files = tempFolder('brivel-assistant-').dir;
    const b = await newBrowser(env, { cloud: 'fake', apiUrl: env.cloud.origin });
    const { page } = b;
    try {
      await openShell(env, page, { name: 'Yusuf', email: `yusuf-${Date.now()}@kafe.id`, password: 'kopi-tubruk-7' });
      const token = await storage(page, 'brivel-token');
      assert(token?.startsWith('cloud-'), 'a cloud sign-up stores the cloud token');

      await page.getByRole('button', { name: 'Buka Asisten AI' }).click();
      const asks = env.cloud.aiAsks.length;
      const reply = await ask(page, 'Apa pengeluaran terbesar?');
      equal(await reply.locator('.ai-chat-msg-content > div').first().textContent(), 'Jawaban cloud: Apa pengeluaran terbesar?', 'cloud answer');
      await reply.getByText('Sumber: Server Brivel').waitFor();
      await shot(page, 'chat-cloud');
      equal(env.cloud.aiAsks.length, asks + 1, 'questions sent to the cloud');
      const sent = env.cloud.aiAsks.at(-1);
      equal([sent.token, sent.body], [token, { question: 'Apa pengeluaran terbesar?', organization_id: org.id }], 'cloud question');
      await page.locator('.ai-chat-panel').getByRole('button', { name: 'Tutup chat' }).click();

      // An image of more than two conversion slices, so the upload is checked across them.
      const bytes = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 31 + 7) % 256));
      const file = path.join(files, 'Nota Toko.PNG');
      writeFileSync(file, bytes);
      await page.locator('.nav-item', { hasText: 'Scan Dokumen' }).click();
      await env.host.answerDialogs({ open: [file] });
      await page.getByRole('button', { name: 'Pilih Gambar' }).click();
      await page.getByText('Hasil Ekstraksi').waitFor({ timeout: 15000 });
      const scan = env.cloud.aiScans.at(-1);
      equal([scan.token, scan.body.format, scan.body.organization_id], [token, 'png', org.id], 'scan request');
      assert(scan.body.image_base64 === bytes.toString('base64'), 'the uploaded image must be the file, base64-encoded');
      const money = (n) => 'Rp ' + n.toLocaleString('id-ID', { maximumFractionDigits: 2 });
      equal(
        [await page.getByTestId('ocr-vendor').textContent(), await page.getByTestId('ocr-date').textContent(), await page.getByTestId('ocr-total').textContent()],
        ['Toko Fake', '2026-12-01', money(bytes.length * 1000.5)],
        'extracted fields',
      );
      const cells = await page.locator('.data-table tbody tr').first().locator('td').allTextContents();
      equal(cells, ['Gambar png', String(bytes.length), money(1000.5), money(bytes.length * 1000.5)], 'item line');
      await page.getByText('Nota Toko.PNG', { exact: true }).waitFor();
      await shot(page, 'ocr-cloud');
    } finally {
      rmSync(files, { recursive: true, force: true });
    }
    await b.close();
  });
}
