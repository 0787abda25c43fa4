import { describe, expect, test, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { Pagination, pageButtons, pageSlice } from '../components/Pagination';

describe('pager window', () => {
  test.each([
    // [current, pageCount, expected buttons]
    [1, 3, [1, 2, 3]],
    [4, 10, [1, 2, 3, 4, 5, 6, 7]],
    [6, 10, [3, 4, 5, 6, 7, 8, 9]],
    [7, 10, [4, 5, 6, 7, 8, 9, 10]],
    [10, 10, [4, 5, 6, 7, 8, 9, 10]],
    [5, 8, [2, 3, 4, 5, 6, 7, 8]],
  ])('page %i of %i shows %j', (current, count, expected) => {
    expect(pageButtons(current, count)).toEqual(expected);
  });

  test('slices the rows of a page', () => {
    const rows = Array.from({ length: 45 }, (_, i) => i + 1);
    expect(pageSlice(rows, 3, 20)).toEqual([41, 42, 43, 44, 45]);
  });
});

describe('Pagination', () => {
  test('renders nothing for one page or none', () => {
    const { container } = render(<Pagination currentPage={1} totalItems={20} pageSize={20} onPageChange={() => {}} />);
    expect(container.innerHTML).toBe('');
    const empty = render(<Pagination currentPage={1} totalItems={0} pageSize={20} onPageChange={() => {}} />);
    expect(empty.container.innerHTML).toBe('');
  });

  test.each([
    [1, 21, '1-20 dari 21'],
    [2, 21, '21-21 dari 21'],
    [2, 45, '21-40 dari 45'],
  ])('page %i of %i rows reads "%s"', (current, total, text) => {
    render(<Pagination currentPage={current} totalItems={total} pageSize={20} onPageChange={() => {}} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  test('arrows move one page and are disabled at the ends; beyond the last nothing is highlighted', () => {
    const onPageChange = vi.fn();
    const { rerender } = render(<Pagination currentPage={1} totalItems={45} pageSize={20} onPageChange={onPageChange} />);
    expect((screen.getByText('←') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByText('→'));
    fireEvent.click(screen.getByText('3'));
    expect(onPageChange.mock.calls).toEqual([[2], [3]]);

    rerender(<Pagination currentPage={5} totalItems={45} pageSize={20} onPageChange={onPageChange} />);
    expect((screen.getByText('→') as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector('[aria-current="page"]')).toBeNull();
  });
});
