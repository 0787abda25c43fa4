// The assistant's page side against a fake bridge and a fake cloud: the client's cloud-first
// road with its local fallback, the floating chat panel (moving, opening, sending), the
// advisor page's context, and the document-scan page with and without a cloud token.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { askAI, bytesToBase64, imageFormat, OCR_NEEDS_SIGN_IN, ocrDocument } from '../aiClient';
import { BUILTIN_CLOUD_URL, CLOUD_UNREACHABLE } from '../cloudClient';
import { AiChatPanel } from '../pages/assistant/AiChatPanel';
import { panelPosition } from '../pages/assistant/chatGeometry';
import { AdvisorPage } from '../pages/assistant/AdvisorPage';
import { OcrPage } from '../pages/assistant/OcrPage';
import { ocrMoney } from '../pages/assistant/OcrResultCard';
import { initialState, useAppStore } from '../store';
import { installBackend, type Handler } from './fakeBackend';

const ORG = { id: 'org-1', name: 'Toko Maju', business_type: 'dagang', currency: 'IDR' };
const LOCAL = { message: 'Kas Anda Rp 1.500.000', data_references: ['Akun 1-1000', 'Akun 1-2000'], ai_available: true, provider: 'Lokal (Offline)' };
const CLOUD = { message: 'Jawaban dari cloud', data_references: ['Neraca'], ai_available: true };

function json(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

function stubFetch(impl: (url: string, init: RequestInit) => Promise<Response>) {
  const mock = vi.fn(impl);
  vi.stubGlobal('fetch', mock);
  return mock;
}

function backend(extra: Record<string, Handler> = {}) {
  return installBackend({ ask_ai_advisor: () => LOCAL, ...extra });
}

const argsOf = (b: ReturnType<typeof installBackend>, cmd: string) => b.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

function setWindow(width: number, height: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true, writable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true, writable: true });
}

beforeEach(() => {
  useAppStore.setState({ ...initialState(), user: { id: 'u' } as never, organization: ORG as never });
  setWindow(1280, 800);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// ---- Client ----

describe('askAI', () => {
  test.each([
    ['no token', null],
    ['the offline placeholder', 'offline-token'],
  ])('with %s it asks the local advisor and never the cloud', async (_, token) => {
    if (token) localStorage.setItem('brivel-token', token);
    const fetchMock = stubFetch(async () => json(200, CLOUD));
    const b = backend();
    await expect(askAI('org-1', 'Berapa kas?', { organization_name: 'X' })).resolves.toEqual(LOCAL);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(argsOf(b, 'ask_ai_advisor')).toEqual([{ organizationId: 'org-1', question: 'Berapa kas?' }]);
  });

  test('a signed-in user is answered by the cloud, with the token and the context in the request', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const fetchMock = stubFetch(async () => json(200, CLOUD));
    const b = backend();
    await expect(askAI('org-1', 'Berapa kas?', { organization_name: 'Toko Maju', cash_position: 5 })).resolves.toEqual(CLOUD);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${BUILTIN_CLOUD_URL}/ai/ask`);
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cloud-abc' });
    expect(init.body).toBe(
      JSON.stringify({ question: 'Berapa kas?', organization_id: 'org-1', context: { organization_name: 'Toko Maju', cash_position: 5 } }),
    );
    expect(argsOf(b, 'ask_ai_advisor')).toEqual([]);
  });

  test('without a context the body holds only the question and the organization', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const fetchMock = stubFetch(async () => json(200, CLOUD));
    backend();
    await askAI('org-1', 'Halo');
    expect(fetchMock.mock.calls[0][1].body).toBe('{"question":"Halo","organization_id":"org-1"}');
  });

  test.each([
    ['an error status', async () => json(500, { error: 'down' })],
    ['an unreachable service', async () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a body that is not JSON', async () => new Response('<html>proxy</html>', { status: 200 })],
  ])('%s from the cloud falls back to the local advisor silently', async (_, impl) => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const fetchMock = stubFetch(impl);
    const b = backend();
    await expect(askAI('org-1', 'Berapa kas?', { organization_name: 'Toko Maju' })).resolves.toEqual(LOCAL);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    // The page's context never reaches the backend.
    expect(argsOf(b, 'ask_ai_advisor')).toEqual([{ organizationId: 'org-1', question: 'Berapa kas?' }]);
  });

  test('a failing backend still resolves, with an apology and no data', async () => {
    backend({
      ask_ai_advisor: () => {
        throw 'database is locked';
      },
    });
    await expect(askAI('org-1', 'Berapa kas?')).resolves.toEqual({
      message: 'Maaf, terjadi kesalahan: database is locked',
      data_references: [],
      ai_available: false,
    });
  });
});

describe('file helpers', () => {
  test.each([
    ['SCAN.JPG', 'jpeg'],
    ['/home/u/nota.png', 'png'],
    ['struk.WEBP', 'webp'],
    ['anim.gif', 'gif'],
    ['foto.jpeg', 'jpeg'],
    ['struk.heic', 'jpeg'],
    ['scan', 'jpeg'],
    ['akhir.', 'jpeg'],
  ])('%s is sent as %s', (path, format) => {
    expect(imageFormat(path)).toBe(format);
  });

  test.each([0, 1, 2, 3, 32768, 100000])('%d bytes encode as one-piece base64 does', (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 7 + 3) % 256);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('ocrDocument', () => {
  test.each([
    ['no token', null],
    ['the offline placeholder', 'offline-token'],
  ])('with %s it fails at once without reading the file or calling the cloud', async (_, token) => {
    if (token) localStorage.setItem('brivel-token', token);
    const fetchMock = stubFetch(async () => json(200, {}));
    const b = installBackend({});
    await expect(ocrDocument('org-1', '/tmp/nota.png')).resolves.toEqual({
      success: false,
      ai_available: false,
      vendor: null,
      date: null,
      total: null,
      items: [],
      raw_text: null,
      message: OCR_NEEDS_SIGN_IN,
    });
    expect(b.calls).toEqual([]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test('the file is read through the backend and sent as base64 with its format', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const bytes = [0x89, 0x50, 0x4e, 0x47, 0, 255, 10];
    const extracted = { success: true, ai_available: true, vendor: 'Toko Sinar', date: '2026-12-01', total: 15000, items: [], raw_text: 'x', message: '' };
    const fetchMock = stubFetch(async () => json(200, extracted));
    const b = installBackend({ read_file_bytes: () => bytes });
    await expect(ocrDocument('org-1', '/tmp/Nota.PNG')).resolves.toEqual(extracted);
    expect(argsOf(b, 'read_file_bytes')).toEqual([{ path: '/tmp/Nota.PNG' }]);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${BUILTIN_CLOUD_URL}/ai/ocr`);
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cloud-abc' });
    expect(init.body).toBe(
      JSON.stringify({ image_base64: Buffer.from(bytes).toString('base64'), format: 'png', organization_id: 'org-1' }),
    );
  });

  test('an error status becomes a failure result naming it', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    stubFetch(async () => json(500, { error: 'x' }));
    installBackend({ read_file_bytes: () => [1, 2, 3] });
    const result = await ocrDocument('org-1', '/tmp/a.jpg');
    expect([result.success, result.message]).toEqual([false, 'Gagal memproses dokumen (HTTP 500).']);
  });

  test('an unreadable file rejects with the backend text and sends nothing', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const fetchMock = stubFetch(async () => json(200, {}));
    installBackend({
      read_file_bytes: () => {
        throw 'Gagal baca file: No such file or directory (os error 2)';
      },
    });
    await expect(ocrDocument('org-1', '/tmp/hilang.jpg')).rejects.toBe('Gagal baca file: No such file or directory (os error 2)');
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

// ---- Chat panel ----

const bubble = () => screen.getByRole('button', { name: 'Buka Asisten AI' });
const chatInput = () => screen.getByPlaceholderText('Tanya sesuatu...') as HTMLInputElement;
const sendButton = () => screen.getByRole('button', { name: 'Kirim' }) as HTMLButtonElement;

describe('AiChatPanel', () => {
  test('renders nothing without an organization', () => {
    useAppStore.setState({ organization: null });
    const { container } = render(<AiChatPanel />);
    expect(container.innerHTML).toBe('');
  });

  test('the button starts 76 px in from the corner and a click opens the panel above it', () => {
    render(<AiChatPanel />);
    expect([bubble().style.left, bubble().style.top]).toEqual([`${1280 - 76}px`, `${800 - 76}px`]);
    fireEvent.click(bubble());
    expect(useAppStore.getState().aiChatOpen).toBe(true);
    const panel = document.querySelector('.ai-chat-panel') as HTMLElement;
    // left = min(1204 - 328 + 52, 1280 - 396), top = 724 - 536
    expect([panel.style.left, panel.style.top]).toEqual([`${Math.min(1204 - 328 + 52, 1280 - 396)}px`, `${724 - 536}px`]);
    expect(screen.queryByRole('button', { name: 'Buka Asisten AI' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tutup chat' }));
    expect(useAppStore.getState().aiChatOpen).toBe(false);
    expect(document.querySelector('.ai-chat-panel')).toBeNull();
  });

  test.each([
    [{ x: 1204, y: 724 }, { left: 884, top: 188 }],
    [{ x: 0, y: 0 }, { left: 16, top: 16 }],
    [{ x: 400, y: 600 }, { left: 400 - 328 + 52, top: 600 - 536 }],
  ])('a button at %j puts the panel at %j', (p, expected) => {
    expect(panelPosition(p, 1280)).toEqual(expected);
  });

  test('dragging moves the button within the window and the release does not open the panel', () => {
    render(<AiChatPanel />);
    const start = { x: 1204, y: 724 };
    fireEvent.mouseDown(bubble(), { clientX: start.x + 10, clientY: start.y + 10 });
    fireEvent.mouseMove(window, { clientX: start.x + 10 - 5, clientY: start.y + 10 - 3 });
    expect([bubble().style.left, bubble().style.top]).toEqual([`${start.x - 5}px`, `${start.y - 3}px`]);
    fireEvent.mouseMove(window, { clientX: 5000, clientY: -300 });
    expect([bubble().style.left, bubble().style.top]).toEqual([`${1280 - 52}px`, '0px']);
    fireEvent.mouseUp(window);
    fireEvent.click(bubble());
    expect(useAppStore.getState().aiChatOpen).toBe(false);
    // Moves after the release leave the button alone; a plain click then opens.
    fireEvent.mouseMove(window, { clientX: 100, clientY: 100 });
    expect(bubble().style.left).toBe(`${1280 - 52}px`);
    fireEvent.mouseDown(bubble(), { clientX: 1250, clientY: 10 });
    fireEvent.mouseUp(window);
    fireEvent.click(bubble());
    expect(useAppStore.getState().aiChatOpen).toBe(true);
  });

  test('the button keeps its distance from the bottom-right corner through resizes, and stays inside', () => {
    render(<AiChatPanel />);
    const resize = (w: number, h: number) =>
      act(() => {
        setWindow(w, h);
        window.dispatchEvent(new Event('resize'));
      });
    const at = () => [bubble().style.left, bubble().style.top];
    resize(800, 600);
    expect(at()).toEqual([`${800 - 76}px`, `${600 - 76}px`]);
    resize(1280, 800);
    expect(at()).toEqual([`${1280 - 76}px`, `${800 - 76}px`]);
    resize(1600, 1000);
    expect(at()).toEqual([`${1600 - 76}px`, `${1000 - 76}px`]);

    // A drag sets a new distance, which the next resize keeps.
    fireEvent.mouseDown(bubble(), { clientX: 1600 - 76 + 10, clientY: 1000 - 76 + 10 });
    fireEvent.mouseMove(window, { clientX: 1600 - 200 + 10, clientY: 1000 - 150 + 10 });
    fireEvent.mouseUp(window);
    resize(1000, 700);
    expect(at()).toEqual([`${1000 - 200}px`, `${700 - 150}px`]);
    // A window smaller than that distance holds the button at its left and top edges.
    resize(120, 100);
    expect(at()).toEqual(['0px', '0px']);
    resize(1000, 700);
    expect(at()).toEqual([`${1000 - 200}px`, `${700 - 150}px`]);

    // The open panel is placed from where the button stands now.
    fireEvent.mouseDown(bubble(), { clientX: 1000 - 190, clientY: 700 - 140 });
    fireEvent.mouseUp(window);
    fireEvent.click(bubble());
    const panel = document.querySelector('.ai-chat-panel') as HTMLElement;
    expect([panel.style.left, panel.style.top]).toEqual([
      `${Math.min(1000 - 200 - 328 + 52, 1000 - 396)}px`,
      `${Math.max(16, 700 - 150 - 536)}px`,
    ]);
  });

  test('an answer shows "**…**" as bold and everything else as plain text', async () => {
    const message = 'Kas: **Rp 1.500.000**\nPiutang <b>tinggi</b> & **naik** ** sendiri';
    backend({ ask_ai_advisor: () => ({ ...LOCAL, message }) });
    useAppStore.setState({ aiChatOpen: true });
    render(<AiChatPanel />);
    fireEvent.change(chatInput(), { target: { value: 'Ringkas **kas**' } });
    fireEvent.keyDown(chatInput(), { key: 'Enter' });
    await waitFor(() => expect(document.querySelectorAll('.ai-chat-msg.assistant').length).toBe(2));
    const answer = document.querySelectorAll('.ai-chat-msg.assistant .ai-chat-msg-content > div')[1] as HTMLElement;
    expect([...answer.querySelectorAll('strong')].map((b) => b.textContent)).toEqual(['Rp 1.500.000', 'naik']);
    expect(answer.querySelector('b')).toBeNull();
    expect(answer.textContent).toBe('Kas: Rp 1.500.000\nPiutang <b>tinggi</b> & naik ** sendiri');
    // The user's own text is shown as typed.
    expect(document.querySelector('.ai-chat-msg.user')?.textContent).toBe('Ringkas **kas**');
  });

  test('a question goes to the local advisor offline, exactly as typed, and the answer shows its sources', async () => {
    let answer!: (v: unknown) => void;
    const b = backend({ ask_ai_advisor: () => new Promise((r) => (answer = r)) });
    useAppStore.setState({ aiChatOpen: true });
    render(<AiChatPanel />);
    screen.getByText('Halo! Saya asisten AI Brivel. Tanyakan apa saja tentang keuangan usaha Anda.');

    fireEvent.change(chatInput(), { target: { value: '   ' } });
    expect(sendButton().disabled).toBe(true);
    fireEvent.keyDown(chatInput(), { key: 'Enter' });

    fireEvent.change(chatInput(), { target: { value: '  Berapa kas saya?' } });
    expect(sendButton().disabled).toBe(false);
    fireEvent.keyDown(chatInput(), { key: 'Enter' });
    await screen.findByText('Sedang berpikir...');
    expect(chatInput().disabled).toBe(true);
    expect(chatInput().value).toBe('');
    expect(document.querySelector('.ai-chat-msg.user')?.textContent).toBe('  Berapa kas saya?');
    await waitFor(() => expect(argsOf(b, 'ask_ai_advisor')).toEqual([{ organizationId: 'org-1', question: '  Berapa kas saya?' }]));

    await act(async () => answer(LOCAL));
    await screen.findByText(LOCAL.message);
    screen.getByText('Sumber: Akun 1-1000, Akun 1-2000');
    expect(screen.queryByText('Sedang berpikir...')).toBeNull();

    // Closing and opening again keeps the conversation.
    fireEvent.click(screen.getByRole('button', { name: 'Tutup chat' }));
    fireEvent.click(bubble());
    screen.getByText(LOCAL.message);
    expect(document.querySelectorAll('.ai-chat-msg').length).toBe(3);
  });

  test('a failing backend shows the apology as the answer', async () => {
    backend({
      ask_ai_advisor: () => {
        throw 'poisoned lock: another task failed inside';
      },
    });
    useAppStore.setState({ aiChatOpen: true });
    render(<AiChatPanel />);
    fireEvent.change(chatInput(), { target: { value: 'Laba bulan ini?' } });
    fireEvent.click(sendButton());
    await screen.findByText('Maaf, terjadi kesalahan: poisoned lock: another task failed inside');
    expect(screen.queryByText(/Sumber/)).toBeNull();
    expect(document.querySelectorAll('.ai-chat-msg').length).toBe(3);
  });
});

// ---- Advisor page ----

describe('AdvisorPage', () => {
  const ask = async (question: string) => {
    fireEvent.change(screen.getByPlaceholderText('Ketik pertanyaan Anda...'), { target: { value: question } });
    fireEvent.click(screen.getByRole('button', { name: 'Kirim' }));
  };

  test('sends the name, cash and profit to the cloud; the fallback gets only the question', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const fetchMock = stubFetch(async () => json(503, {}));
    const b = backend({ get_dashboard_metrics: () => ({ cash_position: 2500000, monthly_profit: -40000, total_receivables: 1, total_payables: 2, recent_entries_count: 3 }) });
    render(<AdvisorPage />);
    expect(document.querySelector('.chat-bubble.assistant p')?.textContent).toBe(
      'Halo! Saya asisten AI Anda. Tanyakan apa saja tentang keuangan usaha Anda. Contoh:\n' +
        '• "Berapa total pendapatan saya?"\n• "Apa pengeluaran terbesar?"\n• "Bagaimana kondisi arus kas?"',
    );
    await ask('Bagaimana kondisi arus kas?');
    await screen.findByText(LOCAL.message);
    expect(JSON.parse(fetchMock.mock.calls[0][1].body as string)).toEqual({
      question: 'Bagaimana kondisi arus kas?',
      organization_id: 'org-1',
      context: { organization_name: 'Toko Maju', cash_position: 2500000, monthly_profit: -40000 },
    });
    expect(argsOf(b, 'get_dashboard_metrics')).toEqual([{ organizationId: 'org-1' }]);
    expect(argsOf(b, 'ask_ai_advisor')).toEqual([{ organizationId: 'org-1', question: 'Bagaimana kondisi arus kas?' }]);
    screen.getByText('Sumber: Akun 1-1000, Akun 1-2000');
  });

  test('without figures the context is only the name', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    const fetchMock = stubFetch(async () => json(200, CLOUD));
    backend({
      get_dashboard_metrics: () => {
        throw 'no such table';
      },
    });
    render(<AdvisorPage />);
    await ask('Apa pengeluaran terbesar?');
    await screen.findByText(CLOUD.message);
    expect(JSON.parse(fetchMock.mock.calls[0][1].body as string).context).toEqual({ organization_name: 'Toko Maju' });
  });
});

// ---- Both chats ----

describe('one question at a time', () => {
  test.each([
    ['the floating panel', () => render(<AiChatPanel />), 'Tanya sesuatu...', '.ai-chat-msg.user'],
    ['the advisor page', () => render(<AdvisorPage />), 'Ketik pertanyaan Anda...', '.chat-bubble.user'],
  ])('%s: a double send before the page redraws asks once', async (_name, show, placeholder, userBubble) => {
    let answer!: (v: unknown) => void;
    const b = backend({ ask_ai_advisor: () => new Promise((r) => (answer = r)) });
    useAppStore.setState({ aiChatOpen: true });
    show();
    fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value: 'Berapa kas saya?' } });
    const send = screen.getByRole('button', { name: 'Kirim' });
    act(() => {
      send.click();
      send.click();
    });
    await waitFor(() => expect(argsOf(b, 'ask_ai_advisor')).toHaveLength(1));
    await act(async () => answer(LOCAL));
    await screen.findByText(LOCAL.message);
    expect(document.querySelectorAll(userBubble)).toHaveLength(1);
    expect(argsOf(b, 'ask_ai_advisor')).toEqual([{ organizationId: 'org-1', question: 'Berapa kas saya?' }]);
  });
});

// ---- OCR page ----

describe('OcrPage', () => {
  const pick = () => fireEvent.click(screen.getByRole('button', { name: /Pilih Gambar/ }));

  test('money text', () => {
    expect([ocrMoney(15000.5), ocrMoney(0), ocrMoney(null), ocrMoney(undefined), ocrMoney(1234567)]).toEqual([
      'Rp 15.000,5',
      'Rp 0',
      '-',
      '-',
      'Rp 1.234.567',
    ]);
  });

  test('without a cloud token the sign-in message shows and no file is read', async () => {
    const b = installBackend({ 'shell:dialog.open': () => 'struk.jpg' });
    render(<OcrPage />);
    pick();
    await screen.findByText(OCR_NEEDS_SIGN_IN);
    screen.getByText('struk.jpg');
    expect(b.names()).toEqual(['shell:dialog.open']);
    expect(b.calls[0].args).toEqual({ multiple: false, filters: [{ name: 'Gambar', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif'] }] });
  });

  test('a scan shows vendor, date, total and items; a cancelled dialog keeps it', async () => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    let reply!: (r: Response) => void;
    stubFetch(() => new Promise((r) => (reply = r)));
    const answers = ['/home/u/foto/nota-1.png', null];
    installBackend({ 'shell:dialog.open': () => answers.shift(), read_file_bytes: () => [1, 2, 3] });
    render(<OcrPage />);
    pick();
    const busyButton = (await screen.findByRole('button', { name: /Memproses\.\.\./ })) as HTMLButtonElement;
    expect(busyButton.disabled).toBe(true);
    screen.getByText('nota-1.png');

    await act(async () =>
      reply(
        json(200, {
          success: true,
          ai_available: true,
          vendor: 'Toko Sinar',
          date: '2026-12-01',
          total: 15000.5,
          items: [
            { description: 'Kopi', quantity: 0, unit_price: 5000, amount: 0 },
            { description: 'Gula', quantity: null, unit_price: null, amount: 10000.5 },
          ],
          raw_text: 'TOKO SINAR',
          message: '',
        }),
      ),
    );
    await screen.findByText('Hasil Ekstraksi');
    expect(screen.getByTestId('ocr-vendor').textContent).toBe('Toko Sinar');
    expect(screen.getByTestId('ocr-date').textContent).toBe('2026-12-01');
    expect(screen.getByTestId('ocr-total').textContent).toBe('Rp 15.000,5');
    const rows = [...document.querySelectorAll('tbody tr')].map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent));
    expect(rows).toEqual([
      ['Kopi', '0', 'Rp 5.000', 'Rp 0'],
      ['Gula', '-', '-', 'Rp 10.000,5'],
    ]);
    screen.getByText(/Periksa hasil sebelum mencatat/);
    expect(screen.queryByText('TOKO SINAR')).toBeNull();

    pick();
    await waitFor(() => expect(screen.getByRole('button', { name: /Pilih Gambar/ })).toBeTruthy());
    screen.getByText('Hasil Ekstraksi');
    screen.getByText('nota-1.png');
  });

  test.each([
    ['an empty item list', { items: [] }],
    ['no item list', {}],
  ])('a result with %s shows the fields and the note but no table', async (_, extra) => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    stubFetch(async () => json(200, { success: true, ai_available: true, vendor: null, date: null, total: null, raw_text: null, message: '', ...extra }));
    installBackend({ 'shell:dialog.open': () => 'scan', read_file_bytes: () => [1] });
    render(<OcrPage />);
    pick();
    await screen.findByText('Hasil Ekstraksi');
    expect(screen.getByTestId('ocr-total').textContent).toBe('-');
    expect(screen.getByTestId('ocr-vendor').textContent).toBe('-');
    expect(document.querySelector('table')).toBeNull();
    screen.getByText(/Periksa hasil sebelum mencatat/);
    screen.getByText('scan');
  });

  test.each([
    ['an error status', async () => json(502, {}), () => [1], 'Gagal memproses dokumen (HTTP 502).'],
    ['an unreadable file', async () => json(200, {}), () => { throw 'Gagal baca file: Permission denied'; }, 'Gagal: Gagal baca file: Permission denied'],
    ['an unreachable service', async () => Promise.reject(new TypeError('Failed to fetch')), () => [1], 'Gagal: ' + CLOUD_UNREACHABLE],
    ['an extraction with nothing to say', async () => json(200, { success: false, ai_available: true, message: '' }), () => [1], 'Tidak ada data yang bisa diekstrak.'],
  ])('%s ends in the warning card', async (_, reply, read, message) => {
    localStorage.setItem('brivel-token', 'cloud-abc');
    stubFetch(reply as never);
    installBackend({ 'shell:dialog.open': () => '/tmp/x.jpg', read_file_bytes: read });
    render(<OcrPage />);
    pick();
    expect((await screen.findByRole('alert')).textContent?.trim()).toBe(message);
    expect((screen.getByRole('button', { name: /Pilih Gambar/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  test('a failing dialog is reported in the warning card', async () => {
    installBackend({
      'shell:dialog.open': () => {
        throw 'dialog tidak tersedia';
      },
    });
    render(<OcrPage />);
    pick();
    expect((await screen.findByRole('alert')).textContent?.trim()).toBe('Gagal: dialog tidak tersedia');
  });
});
