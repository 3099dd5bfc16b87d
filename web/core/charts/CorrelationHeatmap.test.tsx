import { describe, expect, it } from 'vitest';
import { render, screen, within } from '@testing-library/react';
import { CorrelationHeatmap } from './CorrelationHeatmap';

function cellText(table: HTMLElement) {
  return within(table)
    .getAllByRole('row')
    .map((row) => Array.from(row.querySelectorAll('th, td'), (c) => c.textContent));
}

describe('CorrelationHeatmap', () => {
  it('lays the matrix out under and beside the symbols, in a scrolling block', () => {
    render(
      <CorrelationHeatmap
        symbols={['AAPL', 'MSFT']}
        matrix={[
          [1, -0.5],
          [-0.5, 1],
        ]}
      />,
    );
    const table = screen.getByRole('table');
    expect(table).toHaveClass('heat');
    expect(table.parentElement).toHaveClass('scroll');
    expect(cellText(table)).toEqual([
      ['', 'AAPL', 'MSFT'],
      ['AAPL', '1.00', '-0.50'],
      ['MSFT', '-0.50', '1.00'],
    ]);
  });

  it.each([
    [1, 'color-mix(in srgb, var(--good) 70%, var(--panel2))'],
    [-0.5, 'color-mix(in srgb, var(--bad) 35%, var(--panel2))'],
    [0, 'color-mix(in srgb, var(--good) 0%, var(--panel2))'],
    [0.25, 'color-mix(in srgb, var(--good) 18%, var(--panel2))'],
  ])('paints a correlation of %s with %s', (r, background) => {
    render(<CorrelationHeatmap symbols={['A']} matrix={[[r]]} />);
    expect(screen.getAllByRole('cell')[0]!.style.background).toBe(background);
  });

  it('shows n/a unpainted where a value is missing or the matrix is short', () => {
    render(<CorrelationHeatmap symbols={['A', 'B']} matrix={[[1, null]]} />);
    const cells = screen.getAllByRole('cell');
    expect(cells.map((c) => c.textContent)).toEqual(['1.00', 'n/a', 'n/a', 'n/a']);
    expect(cells[1]!.getAttribute('style')).toBeNull();
  });
});
