import { afterEach, describe, expect, test, vi } from 'vitest';
import { HOST_UNREACHABLE, send } from '../transport';

function answer(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('the headless transport', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  test('a call whose connection closed before an answer is sent again', async () => {
    const fetchMock = vi
      .fn()
      .mockRejectedValueOnce(new TypeError('Failed to fetch'))
      .mockRejectedValueOnce(new TypeError('Failed to fetch'))
      .mockResolvedValueOnce(answer({ id: 'org-1' }));
    vi.stubGlobal('fetch', fetchMock);
    await expect(send('get_organization')).resolves.toEqual({ id: 'org-1' });
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(fetchMock.mock.calls[2][0]).toBe('/invoke/get_organization');
  });

  test('an answer, even a refusal, is never asked for again; a host gone for good fails the call', async () => {
    const refusing = vi.fn().mockResolvedValue(answer('Organisasi tidak ditemukan', 400));
    vi.stubGlobal('fetch', refusing);
    await expect(send('get_organization')).rejects.toBe('Organisasi tidak ditemukan');
    expect(refusing).toHaveBeenCalledTimes(1);

    const gone = vi.fn().mockRejectedValue(new TypeError('Failed to fetch'));
    vi.stubGlobal('fetch', gone);
    await expect(send('get_organization')).rejects.toBe(HOST_UNREACHABLE);
    expect(gone).toHaveBeenCalledTimes(4);
  });
});
