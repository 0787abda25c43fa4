import { describe, expect, test } from 'vitest';
import { act, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { useLoad } from '../hooks/useLoad';
import { useBusy } from '../hooks/useBusy';
import {
  formatAmount,
  formatDate,
  formatDateTime,
  formatMoney,
  formatNumber,
  formatPercent,
  formatRupiah,
  formatSignedMoney,
  productSen,
  roundMoney,
} from '../format';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('formatters', () => {
  test.each([
    [formatNumber, 1234567.5, '1.234.567,5'],
    [formatNumber, -0, '0'],
    [formatNumber, 1 / 3, '0,333'],
    [formatMoney, 2500000, 'Rp 2.500.000'],
    [formatMoney, -1000, '-Rp 1.000'],
    [formatMoney, -228000, '-Rp 228.000'],
    [formatMoney, -0.004, 'Rp 0'],
    [formatMoney, 234567.89, 'Rp 234.567,89'],
    [formatPercent, 115.23, '115,2%'],
    [formatPercent, -38.14, '-38,1%'],
    [formatPercent, -0.01, '0,0%'],
    [formatMoney, 2500000 / 12, 'Rp 208.333,33'],
    [formatMoney, -0.4, '-Rp 0,4'],
    [formatRupiah, -1000, '-Rp 1.000'],
    [formatSignedMoney, 0, '+Rp 0'],
    [formatSignedMoney, -200000, '-Rp 200.000'],
  ] as const)('%o(%d) reads %s', (format, value, text) => {
    expect(format(value)).toBe(text);
  });

  // Money is shown to the sen: never the third decimal a quantity may have.
  test.each([
    [formatMoney, 60666.667, 'Rp 60.666,67'],
    [formatAmount, 990833.333, '990.833,33'],
    [formatAmount, 1403093.735, '1.403.093,74'],
    [formatMoney, 1 / 3, 'Rp 0,33'],
    [formatAmount, 0.29, '0,29'],
    [formatAmount, 19.99, '19,99'],
    [formatRupiah, -1.005, '-Rp 1,01'],
    [formatSignedMoney, 1.15, '+Rp 1,15'],
    [formatAmount, -0.001, '0'],
  ] as const)('money %o(%d) reads %s', (format, value, text) => {
    expect(format(value)).toBe(text);
  });

  test.each([
    ['2026-02-01', '1 Februari 2026'],
    ['2026-12-31', '31 Desember 2026'],
    ['bukan tanggal', 'bukan tanggal'],
  ])('the date %s reads %s', (date, text) => {
    expect(formatDate(date)).toBe(text);
  });

  test('computed money rounds half away from zero on the decimal values, as the books do', () => {
    const cases: [number, number, number][] = [
      [1, 1.005, 101],
      [3, 0.335, 101],
      [-1, 1.005, -101],
      [2, 0.125, 25],
      [9, 1234.567, 1111110],
      [0.29, 1, 29],
      [19.99, 1, 1999],
      [1e21, 1, 1e23],
    ];
    for (const [a, b, sen] of cases) expect(productSen(a, b)).toBe(sen);
    expect(roundMoney(1.005)).toBe(1.01);
    expect(roundMoney(0.1 + 0.2)).toBe(0.3);
  });

  test('a text that is not a time stays as it is', () => {
    expect(formatDateTime('bukan waktu')).toBe('bukan waktu');
    expect(formatDateTime('2026-12-14T09:30:00')).toMatch(/14 Des 2026/);
  });
});

describe('useLoad', () => {
  test('only the latest request reaches the page, whatever order the answers come in', async () => {
    const answers = [deferred<string>(), deferred<string>()];
    // Two stable fetchers, as a page's useCallback over its filter gives one per filter value.
    const fetchers = [() => answers[0].promise, () => answers[1].promise];
    function Probe() {
      const [n, setN] = useState(0);
      const { data } = useLoad(fetchers[n], 'nothing');
      return (
        <button type="button" onClick={() => setN(1)}>
          {data}
        </button>
      );
    }
    render(<Probe />);
    await act(async () => screen.getByRole('button').click());
    await act(async () => answers[1].resolve('baru'));
    await act(async () => answers[0].resolve('lama'));
    expect(screen.getByRole('button').textContent).toBe('baru');
  });

  test('a failure is reported and keeps what was shown', async () => {
    const errors: unknown[] = [];
    const failing = () => Promise.reject(new Error('gagal'));
    const { result } = renderHook(() => useLoad(failing, [1, 2], 'x', (e) => errors.push(e)));
    await act(async () => {});
    expect(result.current.data).toEqual([1, 2]);
    expect(result.current.loading).toBe(false);
    expect(errors).toHaveLength(1);
  });

  test('a reload a write awaits rejects with its failure; the page\'s own loads only report it', async () => {
    const reported: unknown[] = [];
    let fail = false;
    const flaky = () => (fail ? Promise.reject(new Error('database is locked')) : Promise.resolve('ok'));
    const { result } = renderHook(() => useLoad(flaky, '', 'x', (e) => reported.push(e)));
    await act(async () => {});
    fail = true;
    await act(async () => {
      await expect(result.current.reloadAfterWrite()).rejects.toThrow('database is locked');
      await result.current.reload();
    });
    expect(reported).toHaveLength(1);
    expect(result.current.data).toBe('ok');
  });

  test('settled: false until the first answer or failure, then true through later reloads and a new fetch', async () => {
    for (const outcome of ['answer', 'failure'] as const) {
      const first = deferred<string>();
      const later = deferred<string>();
      let fetch = () => first.promise;
      const { result, rerender } = renderHook(() => useLoad(fetch, '', 'x', () => {}));
      expect([result.current.loading, result.current.settled]).toEqual([true, false]);
      await act(async () => (outcome === 'answer' ? first.resolve('a') : first.reject(new Error('gagal'))));
      expect([result.current.loading, result.current.settled]).toEqual([false, true]);
      fetch = () => later.promise;
      rerender();
      expect([result.current.loading, result.current.settled]).toEqual([true, true]);
      await act(async () => later.resolve('b'));
      expect([result.current.data, result.current.settled]).toEqual(['b', true]);
    }
  });

  test('no fetch, no request', () => {
    const { result } = renderHook(() => useLoad<number>(null, 7));
    expect(result.current).toMatchObject({ data: 7, loading: false });
  });
});

describe('useBusy', () => {
  test('a second call while the first runs is refused, and the guard opens again after', async () => {
    const gate = deferred<void>();
    let runs = 0;
    const { result } = renderHook(() => useBusy());
    let first!: Promise<unknown>;
    await act(async () => {
      first = result.current[1](async () => {
        runs++;
        await gate.promise;
        return 'ok';
      });
      // The same tick: React has not re-rendered yet.
      expect(await result.current[1](async () => runs++)).toBeUndefined();
    });
    expect(result.current[0]).toBe(true);
    await act(async () => gate.resolve());
    expect(await first).toBe('ok');
    expect(result.current[0]).toBe(false);
    await act(async () => {
      await result.current[1](async () => runs++);
    });
    expect(runs).toBe(2);
  });

  test('a failing call still opens the guard', async () => {
    const { result } = renderHook(() => useBusy());
    await act(async () => {
      await expect(result.current[1](() => Promise.reject(new Error('x')))).rejects.toThrow('x');
    });
    expect(result.current[0]).toBe(false);
  });
});
