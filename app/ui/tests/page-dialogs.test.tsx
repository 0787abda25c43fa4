// The page's own dialogs over the headless host outside test mode: the dialog functions every
// page uses show an in-page modal instead of calling the host's (absent) native dialogs, and
// the file dialog lists the host's folders through `shell:fs.list`.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { alert, confirmDialog, openFileDialog, saveFileDialog } from '../dialogs';
import { resetPageDialogs } from '../components/PageDialogs';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

const folders: Record<string, unknown> = {
  '': {
    path: '/home/ani',
    parent: '/home',
    truncated: false,
    entries: [
      { name: 'Dokumen', dir: true },
      { name: 'catatan.txt', dir: false },
      { name: 'mutasi.csv', dir: false },
    ],
  },
  '/home/ani/Dokumen': {
    path: '/home/ani/Dokumen',
    parent: '/home/ani',
    truncated: false,
    entries: [{ name: 'bca-maret.csv', dir: false }],
  },
};

let calls: Call[];

function hostMarksPageDialogs(on: boolean) {
  document.querySelector('meta[name="brivel-headless-dialogs"]')?.remove();
  if (!on) return;
  const meta = document.createElement('meta');
  meta.name = 'brivel-headless-dialogs';
  meta.content = 'page';
  document.head.appendChild(meta);
}

beforeEach(() => {
  calls = [];
  hostMarksPageDialogs(true);
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: { body: string }) => {
      const cmd = decodeURIComponent(url.replace('/invoke/', ''));
      const args = JSON.parse(init.body) as Record<string, unknown>;
      calls.push({ cmd, args });
      if (cmd === 'shell:fs.list') {
        const folder = folders[(args.path as string | undefined) ?? ''];
        if (folder) return new Response(JSON.stringify(folder), { status: 200 });
        return new Response(JSON.stringify('Gagal membuka folder: No such file or directory'), { status: 400 });
      }
      return new Response(JSON.stringify('Dialog bawaan tidak tersedia pada host headless'), { status: 400 });
    }),
  );
});

afterEach(() => {
  resetPageDialogs();
  hostMarksPageDialogs(false);
  vi.unstubAllGlobals();
});

describe('page dialogs over the headless host', () => {
  it('asks before a deletion and answers what the person chose', async () => {
    const answers: boolean[] = [];
    for (const button of ['Tidak', 'Ya']) {
      const asked = confirmDialog('Hapus kontak Warung Uji?', 'Hapus Kontak');
      const dialog = await screen.findByRole('alertdialog', { name: 'Hapus Kontak' });
      expect(dialog.textContent).toContain('Hapus kontak Warung Uji?');
      // The overlay covers the page: nothing behind the question can be clicked.
      expect(document.querySelector('.page-dialog-overlay')).not.toBeNull();
      fireEvent.click(screen.getByRole('button', { name: button }));
      answers.push(await asked);
      await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    }
    expect(answers).toEqual([false, true]);
    expect(calls.map((c) => c.cmd)).not.toContain('shell:dialog.ask');
  });

  it('shows messages in the page, one after another', async () => {
    alert('Gagal: Saldo tidak cukup');
    alert('Kedua');
    const first = await screen.findByRole('dialog');
    expect(first.textContent).toContain('Gagal: Saldo tidak cukup');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect((await screen.findByRole('dialog')).textContent).toContain('Kedua');
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(calls.map((c) => c.cmd)).not.toContain('shell:dialog.message');
  });

  it('opens a file picked from the home folder or typed, and cancels to null', async () => {
    const picked = openFileDialog({ title: 'Impor Mutasi', filters: [{ name: 'CSV', extensions: ['csv'] }] });
    await screen.findByText('/home/ani');
    expect(calls[0]).toEqual({ cmd: 'shell:fs.list', args: {} });
    // Only folders and files the filter admits are listed.
    expect(screen.queryByText('catatan.txt')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Dokumen/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'bca-maret.csv' }));
    fireEvent.click(screen.getByRole('button', { name: 'Buka' }));
    expect(await picked).toBe('/home/ani/Dokumen/bca-maret.csv');

    const typed = openFileDialog();
    const input = await screen.findByLabelText('Path di komputer host');
    fireEvent.change(input, { target: { value: 'relatif.csv' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect((await screen.findByRole('alert')).textContent).toContain('dimulai dengan /');
    fireEvent.change(input, { target: { value: '/tmp/mutasi.csv' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await typed).toBe('/tmp/mutasi.csv');

    const cancelled = openFileDialog();
    fireEvent.click(await screen.findByRole('button', { name: 'Batal' }));
    expect(await cancelled).toBeNull();
  });

  it('saves under the suggested name in the home folder', async () => {
    const chosen = saveFileDialog({ title: 'Simpan Laporan', defaultPath: 'neraca.pdf' });
    const input = (await screen.findByLabelText('Path di komputer host')) as HTMLInputElement;
    await waitFor(() => expect(input.value).toBe('/home/ani/neraca.pdf'));
    fireEvent.click(screen.getByRole('button', { name: 'Simpan' }));
    expect(await chosen).toBe('/home/ani/neraca.pdf');
  });

  it('keeps the host queues in test mode (no page dialogs without the host mark)', async () => {
    hostMarksPageDialogs(false);
    await expect(confirmDialog('Hapus?')).rejects.toBe('Dialog bawaan tidak tersedia pada host headless');
    expect(calls.map((c) => c.cmd)).toEqual(['shell:dialog.ask']);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
