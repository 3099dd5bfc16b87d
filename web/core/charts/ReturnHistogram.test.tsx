import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { ReturnHistogram } from './ReturnHistogram';

function bars() {
  return Array.from(screen.getByRole('img', { name: 'Histogram of daily returns' }).querySelectorAll('rect'));
}

function geometry(rect: SVGRectElement) {
  return ['x', 'y', 'width', 'height'].map((a) => Number(rect.getAttribute(a)));
}

describe('ReturnHistogram', () => {
  it('scales bars to the largest count and colours them by the side of zero their centre is on', () => {
    render(<ReturnHistogram counts={[2, 4, 1, 0]} edges={[-0.02, -0.01, 0, 0.01, 0.02]} />);
    const svg = screen.getByRole('img', { name: 'Histogram of daily returns' });
    expect(svg).toHaveAttribute('viewBox', '0 0 640 166');
    expect(svg).toHaveClass('chart');
    const rects = bars();
    expect(rects.map(geometry)).toEqual([
      [1, 75, 158, 75],
      [161, 0, 158, 150],
      [321, 112.5, 158, 37.5],
      [481, 150, 158, 0],
    ]);
    expect(rects.map((r) => r.style.fill)).toEqual(['var(--bad)', 'var(--bad)', 'var(--good)', 'var(--good)']);
    expect(rects[0]).toHaveAttribute('opacity', '0.75');
  });

  it('labels both ends of the range in percent and the middle as the axis name', () => {
    const { container } = render(<ReturnHistogram counts={[1, 1]} edges={[-0.052, 0, 0.031]} />);
    const labels = Array.from(container.querySelectorAll('text.axis')).map((t) => [
      t.textContent,
      t.getAttribute('x'),
      t.getAttribute('y'),
      t.getAttribute('text-anchor'),
    ]);
    expect(labels).toEqual([
      ['-5.2%', '0', '163', null],
      ['3.1%', '640', '163', 'end'],
      ['daily return', '320', '163', 'middle'],
    ]);
  });

  it('draws zero-height bars when every count is 0', () => {
    render(<ReturnHistogram counts={[0, 0, 0]} edges={[-1, 0, 1, 2]} />);
    expect(bars().map((r) => [Number(r.getAttribute('y')), Number(r.getAttribute('height'))])).toEqual([
      [150, 0],
      [150, 0],
      [150, 0],
    ]);
  });

  it('shows the empty text when there are no bins', () => {
    render(<ReturnHistogram counts={[]} edges={[]} />);
    expect(screen.getByText('No chart data.')).toHaveClass('muted');
  });

  it('keeps very many bins inside the frame with positive widths', () => {
    const n = 700;
    render(<ReturnHistogram counts={Array.from({ length: n }, (_, i) => i % 7)} edges={Array.from({ length: n + 1 }, (_, i) => i / n - 0.5)} />);
    const rects = bars().map(geometry);
    expect(rects).toHaveLength(n);
    const outside = rects.filter(([x, , width]) => !(width! > 0 && x! >= 0 && x! + width! <= 640 + 1e-9));
    expect(outside).toEqual([]);
  });
});
