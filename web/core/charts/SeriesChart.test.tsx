import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { LineStyle } from 'lightweight-charts';
import type { BarPrice, PriceFormatCustom } from 'lightweight-charts';
import { SeriesChart } from './SeriesChart';
import type { ChartSeries } from './types';
import { TOKENS, charts, failures, freshChartsEachTest } from './fakeChartLibrary';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('./fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

const EMPTY = 'Not enough data points to draw a chart yet.';

function line(name: string, n: number, extra: Partial<ChartSeries> = {}): ChartSeries {
  const points = Array.from({ length: n }, (_, i) => ({ t: `2024-02-${String(i + 1).padStart(2, '0')}`, v: i / 10 }));
  return { name, points, ...extra };
}

function drawn() {
  expect(charts).toHaveLength(1);
  return charts[0]!.series;
}

freshChartsEachTest();

describe('SeriesChart choice of series', () => {
  it('draws only series with two points or more, untitled and in the first palette colour when alone', () => {
    render(<SeriesChart series={[line('Short', 1), line('Equity', 5)]} />);
    expect(screen.getByRole('figure', { name: 'Chart: Equity' })).toHaveStyle({ height: '260px' });
    const [only, ...rest] = drawn();
    expect(rest).toEqual([]);
    expect(only!.options).toMatchObject({ color: TOKENS['--c1'], title: '' });
    expect(only!.data).toHaveLength(5);
  });

  it.each([
    ['no series', []],
    ['only short series', [line('A', 1), line('B', 0)]],
    ['points without values', [{ name: 'A', points: [{ t: '2024-01-01', v: null }, { t: '2024-01-02', v: null }] }]],
  ])('shows the empty text for %s', (_name, series) => {
    render(<SeriesChart series={series} />);
    expect(screen.getByText(EMPTY)).toHaveClass('muted');
    expect(charts).toHaveLength(0);
  });

  it('gives palette colours by position among the drawn series, wrapping after seven', () => {
    const series = [
      line('s1', 3),
      line('dropped', 1),
      ...['s2', 's3', 's4', 's5', 's6', 's7', 's8'].map((n) => line(n, 3)),
    ];
    render(<SeriesChart series={series} />);
    expect(drawn().map((s) => s.options.color)).toEqual([
      TOKENS['--c1'],
      TOKENS['--c2'],
      TOKENS['--c3'],
      TOKENS['--c4'],
      TOKENS['--c5'],
      TOKENS['--c6'],
      TOKENS['--c7'],
      TOKENS['--c1'],
    ]);
    expect(screen.getByRole('figure').getAttribute('aria-label')).toBe('Chart: s1, s2, s3, s4, s5, s6, s7, s8');
  });

  it('takes a colour by token name or as given, and titles series when there are several', () => {
    render(
      <SeriesChart
        series={[line('Bot', 3), line('Benchmark', 3, { color: '--c7' }), line('Drawdown', 3, { color: '#123456' })]}
      />,
    );
    expect(drawn().map((s) => [s.options.title, s.options.color])).toEqual([
      ['Bot', TOKENS['--c1']],
      ['Benchmark', TOKENS['--c7']],
      ['Drawdown', '#123456'],
    ]);
  });
});

describe('SeriesChart drawing', () => {
  it('draws lines of width 2, dashed on request, without price lines', () => {
    render(<SeriesChart series={[line('a', 2), line('b', 2, { dashed: true })]} />);
    const [a, b] = drawn();
    expect(a).toMatchObject({ kind: 'Line', options: { lineWidth: 2, lineStyle: LineStyle.Solid, priceLineVisible: false } });
    expect(b).toMatchObject({ kind: 'Line', options: { lineStyle: LineStyle.Dashed } });
    expect(a!.data).toEqual([
      { time: '2024-02-01', value: 0 },
      { time: '2024-02-02', value: 0.1 },
    ]);
  });

  it('draws an area with translucent fills and ignores dashed', () => {
    render(<SeriesChart series={[line('Equity', 3, { area: true, dashed: true, color: '--bad' })]} />);
    const [area] = drawn();
    expect(area!.kind).toBe('Area');
    expect(area!.options).toMatchObject({
      lineColor: '#aa0000',
      topColor: '#aa000040',
      bottomColor: '#aa000005',
      lineWidth: 2,
      priceLineVisible: false,
    });
    expect(area!.options).not.toHaveProperty('lineStyle');
  });

  it('uses a two-decimal price axis by default', () => {
    render(<SeriesChart series={[line('a', 3)]} />);
    expect(drawn()[0]!.options.priceFormat).toEqual({ type: 'price', precision: 2, minMove: 0.01 });
  });

  it('labels a percent axis as percentages with one decimal', () => {
    render(<SeriesChart series={[line('a', 3, { area: true }), line('b', 3)]} percent />);
    const formats = drawn().map((s) => s.options.priceFormat as PriceFormatCustom);
    for (const f of formats) expect(f).toMatchObject({ type: 'custom', minMove: 0.0001 });
    const label = formats[0]!.formatter;
    expect([0.05, -0.1234, 0, 1.5].map((v) => label(v as BarPrice))).toEqual(['5.0%', '-12.3%', '0.0%', '150.0%']);
  });

  it('draws bands as unlabelled dotted lines on the first drawn series only', () => {
    render(<SeriesChart series={[line('x', 1), line('RSI', 4), line('other', 4)]} bands={[30, 70]} />);
    const [first, second] = drawn();
    expect(first!.priceLines).toEqual([30, 70].map((price) => ({
      price,
      color: TOKENS['--line2'],
      lineWidth: 1,
      lineStyle: LineStyle.Dotted,
      axisLabelVisible: false,
      title: '',
    })));
    expect(second!.priceLines).toEqual([]);
    expect(charts[0]!.fitted).toBe(true);
  });
});

describe('SeriesChart lifecycle and bad data', () => {
  it('rebuilds when its inputs change and removes the chart on unmount', () => {
    const series = [line('a', 3)];
    const { rerender, unmount } = render(<SeriesChart series={series} />);
    rerender(<SeriesChart series={series.map((s) => ({ ...s }))} />);
    expect(charts).toHaveLength(1);
    rerender(<SeriesChart series={series} percent />);
    rerender(<SeriesChart series={series} percent bands={[0]} />);
    rerender(<SeriesChart series={[line('a', 4)]} percent bands={[0]} />);
    expect(charts).toHaveLength(4);
    expect(charts.slice(0, 3).every((c) => c.removed)).toBe(true);
    unmount();
    expect(charts[3]!.removed).toBe(true);
  });

  it('drops points that repeat or go back in time, or have no value', () => {
    const series: ChartSeries[] = [
      {
        name: 'a',
        points: [
          { t: '2024-01-02', v: 1 },
          { t: '2024-01-02', v: 2 },
          { t: '2024-01-01', v: 3 },
          { t: '2024-01-03', v: null },
          { t: 1704412800, v: 4 },
          { t: '2024-01-04', v: 5 },
        ],
      },
    ];
    render(<SeriesChart series={series} />);
    expect(drawn()[0]!.data).toEqual([
      { time: '2024-01-02', value: 1 },
      { time: '2024-01-04', value: 5 },
    ]);
  });

  it('shows the empty text when the library refuses the data', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    failures.setData = new Error('data must be asc ordered by time');
    render(<SeriesChart series={[line('a', 3)]} />);
    expect(screen.getByText(EMPTY)).toBeInTheDocument();
    expect(charts[0]!.removed).toBe(true);
  });

  it('shows the empty text when the chart cannot be created', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    failures.createChart = new Error('Cannot parse color');
    render(<SeriesChart series={[line('a', 3)]} />);
    expect(screen.getByText(EMPTY)).toBeInTheDocument();
  });
});
