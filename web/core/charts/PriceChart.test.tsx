import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { LineStyle } from 'lightweight-charts';
import { PriceChart } from './PriceChart';
import type { ChartRow } from './types';
import { TOKENS, charts, clearTokens, failures, freshChartsEachTest, setTokens } from './fakeChartLibrary';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('./fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

const LABEL = 'Price chart with moving averages, Bollinger Bands and volume';

function bar(t: string, o: number | null, c: number | null, extra: Partial<ChartRow> = {}): ChartRow {
  return { t, o, h: Math.max(o ?? 0, c ?? 0) + 1, l: Math.min(o ?? 0, c ?? 0) - 1, c, v: 1000, ...extra };
}

const ROWS: ChartRow[] = [
  bar('2024-01-02', 10, 11, { sma20: 10.5, sma50: null, bbu: 12, bbl: 9 }),
  bar('2024-01-03', 11, 10.5, { sma20: 10.6, sma50: 10.1, sma200: 9.9, bbu: 12.1, bbl: 9.1 }),
  bar('2024-01-04', 10.5, 12, { sma20: null, sma50: 10.2, bbu: 12.2, bbl: 9.2 }),
];

function onlyChart() {
  expect(charts).toHaveLength(1);
  return charts[0]!;
}

function seriesOf(kind: string) {
  return onlyChart().series.filter((s) => s.kind === kind);
}

freshChartsEachTest();

describe('PriceChart without enough rows', () => {
  it.each([[[]], [[bar('2024-01-02', 1, 2)]]])('shows "No chart data." for %j and builds nothing', (rows) => {
    render(<PriceChart rows={rows} />);
    expect(screen.getByText('No chart data.')).toHaveClass('muted');
    expect(charts).toHaveLength(0);
  });

  it('counts rows whatever they hold', () => {
    render(<PriceChart rows={[{ t: '2024-01-02' }, { t: '2024-01-03' }]} />);
    expect(screen.getByRole('figure', { name: LABEL })).toHaveClass('lw');
    expect(seriesOf('Candlestick')[0]!.data).toEqual([]);
  });
});

describe('PriceChart drawing', () => {
  it('builds a themed chart of the given height in a labelled container', () => {
    render(<PriceChart rows={ROWS} height={300} />);
    const box = screen.getByRole('figure', { name: LABEL });
    expect(box).toHaveStyle({ height: '300px' });
    const chart = onlyChart();
    expect(chart.container).toBe(box);
    expect(chart.options).toEqual({
      height: 300,
      autoSize: true,
      layout: {
        background: { type: 'solid', color: 'transparent' },
        textColor: TOKENS['--muted'],
        fontFamily: 'Inter, system-ui, Segoe UI, sans-serif',
        fontSize: 11,
      },
      grid: { vertLines: { color: TOKENS['--grid'] }, horzLines: { color: TOKENS['--grid'] } },
      rightPriceScale: { borderVisible: false },
      timeScale: { borderVisible: false },
      crosshair: {
        vertLine: { color: TOKENS['--line2'], style: LineStyle.Dashed },
        horzLine: { color: TOKENS['--line2'], style: LineStyle.Dashed },
      },
      localization: { locale: new Intl.NumberFormat().resolvedOptions().locale },
    });
    expect(chart.fitted).toBe(true);
  });

  it('defaults to 360 pixels', () => {
    render(<PriceChart rows={ROWS} />);
    expect(onlyChart().options.height).toBe(360);
  });

  it('draws candles in the theme colours', () => {
    render(<PriceChart rows={ROWS} />);
    const [candles] = seriesOf('Candlestick');
    expect(candles!.options).toEqual({
      upColor: TOKENS['--good'],
      downColor: TOKENS['--bad'],
      borderVisible: false,
      wickUpColor: TOKENS['--good'],
      wickDownColor: TOKENS['--bad'],
    });
    expect(candles!.data).toEqual([
      { time: '2024-01-02', open: 10, high: 12, low: 9, close: 11 },
      { time: '2024-01-03', open: 11, high: 12, low: 9.5, close: 10.5 },
      { time: '2024-01-04', open: 10.5, high: 13, low: 9.5, close: 12 },
    ]);
  });

  it('draws the five overlays in order, each skipping its own missing values', () => {
    render(<PriceChart rows={ROWS} />);
    const lines = seriesOf('Line');
    expect(lines.map((s) => [s.options.color, s.options.lineStyle])).toEqual([
      [TOKENS['--c1'], LineStyle.Solid],
      [TOKENS['--c2'], LineStyle.Solid],
      [TOKENS['--c3'], LineStyle.Solid],
      [TOKENS['--faint'], LineStyle.Dotted],
      [TOKENS['--faint'], LineStyle.Dotted],
    ]);
    for (const s of lines) {
      expect(s.options).toMatchObject({
        lineWidth: 1,
        priceLineVisible: false,
        lastValueVisible: false,
        crosshairMarkerVisible: false,
      });
    }
    expect(lines.map((s) => s.data.map((d) => d.time))).toEqual([
      ['2024-01-02', '2024-01-03'],
      ['2024-01-03', '2024-01-04'],
      ['2024-01-03'],
      ['2024-01-02', '2024-01-03', '2024-01-04'],
      ['2024-01-02', '2024-01-03', '2024-01-04'],
    ]);
    expect(lines[0]!.data[1]).toEqual({ time: '2024-01-03', value: 10.6 });
  });

  it('draws volume on its own scale in the lowest 15 %, coloured by direction with alpha', () => {
    render(<PriceChart rows={ROWS} />);
    const [volume] = seriesOf('Histogram');
    expect(volume!.options).toEqual({
      priceFormat: { type: 'volume' },
      priceScaleId: 'vol',
      priceLineVisible: false,
      lastValueVisible: false,
    });
    expect(onlyChart().priceScales.vol).toEqual({ scaleMargins: { top: 0.85, bottom: 0 } });
    expect(volume!.data.map((d) => d.color)).toEqual(['#00aa0055', '#aa000055', '#00aa0055']);
  });

  it('draws one candle but two volume bars when one of two rows has no close', () => {
    render(<PriceChart rows={[bar('2024-01-02', 5, 6), bar('2024-01-03', 5, null)]} />);
    expect(seriesOf('Candlestick')[0]!.data).toHaveLength(1);
    const volume = seriesOf('Histogram')[0]!.data;
    // A missing close counts as 0, below the open.
    expect(volume).toEqual([
      { time: '2024-01-02', value: 1000, color: '#00aa0055' },
      { time: '2024-01-03', value: 1000, color: '#aa000055' },
    ]);
  });

  it('puts trade marks on the candles in date order, with default texts', () => {
    const marks = [
      { t: '2024-01-04', side: 'sell' },
      { t: '2024-01-02', side: 'buy' },
      { t: '2024-01-03', side: 'sell', text: 'TP' },
      { t: '2024-01-03', side: 'short' },
    ];
    render(<PriceChart rows={ROWS} marks={marks} />);
    expect(seriesOf('Candlestick')[0]!.markers).toEqual([
      { time: '2024-01-02', position: 'belowBar', color: TOKENS['--good'], shape: 'arrowUp', text: 'B' },
      { time: '2024-01-03', position: 'aboveBar', color: TOKENS['--bad'], shape: 'arrowDown', text: 'TP' },
      { time: '2024-01-03', position: 'aboveBar', color: TOKENS['--bad'], shape: 'arrowDown', text: 'S' },
      { time: '2024-01-04', position: 'aboveBar', color: TOKENS['--bad'], shape: 'arrowDown', text: 'S' },
    ]);
    // The caller's list is left as it was.
    expect(marks[0]!.t).toBe('2024-01-04');
  });

  it('sets no markers without marks', () => {
    render(<PriceChart rows={ROWS} />);
    expect(seriesOf('Candlestick')[0]!.markers).toBeNull();
  });

  it('draws support and resistance levels as labelled dashed price lines', () => {
    render(
      <PriceChart
        rows={ROWS}
        levels={[
          { price: 9.5, kind: 'support' },
          { price: 12.5, kind: 'resistance' },
        ]}
      />,
    );
    expect(seriesOf('Candlestick')[0]!.priceLines).toEqual([
      { price: 9.5, color: TOKENS['--good'], lineWidth: 1, lineStyle: LineStyle.Dashed, axisLabelVisible: true, title: 'S' },
      { price: 12.5, color: TOKENS['--bad'], lineWidth: 1, lineStyle: LineStyle.Dashed, axisLabelVisible: true, title: 'R' },
    ]);
  });
});

describe('PriceChart lifecycle', () => {
  it('rebuilds from nothing when the rows change and reads the theme afresh', () => {
    const { rerender } = render(<PriceChart rows={ROWS} />);
    setTokens({ '--good': '#11bb11' });
    rerender(<PriceChart rows={[...ROWS, bar('2024-01-05', 12, 13)]} />);
    expect(charts).toHaveLength(2);
    expect(charts[0]!.removed).toBe(true);
    expect(charts[1]!.removed).toBe(false);
    expect(charts[1]!.series[0]!.data).toHaveLength(4);
    expect(charts[1]!.series[0]!.options.upColor).toBe('#11bb11');
  });

  it.each([
    ['height', { height: 200 }],
    ['levels', { levels: [{ price: 10, kind: 'support' }] }],
    ['marks', { marks: [{ t: '2024-01-03', side: 'buy' }] }],
  ])('rebuilds when the %s change', (_name, props) => {
    const { rerender } = render(<PriceChart rows={ROWS} />);
    rerender(<PriceChart rows={ROWS} {...props} />);
    expect(charts).toHaveLength(2);
    expect(charts[0]!.removed).toBe(true);
  });

  it('keeps the chart when a parent re-renders with equal inputs', () => {
    const { rerender } = render(<PriceChart rows={ROWS} marks={[{ t: '2024-01-03', side: 'buy' }]} />);
    rerender(<PriceChart rows={ROWS.map((r) => ({ ...r }))} marks={[{ t: '2024-01-03', side: 'buy' }]} />);
    expect(charts).toHaveLength(1);
    expect(charts[0]!.removed).toBe(false);
  });

  it('removes the chart when it leaves the screen', () => {
    const { unmount } = render(<PriceChart rows={ROWS} />);
    unmount();
    expect(onlyChart().removed).toBe(true);
  });
});

describe('PriceChart on data the library would reject', () => {
  it('drops rows whose time repeats, goes back or is not a date', () => {
    const rows = [
      bar('2024-01-02', 1, 2),
      bar('2024-01-03', 1, 2),
      bar('2024-01-03', 3, 4),
      bar('2024-01-01', 1, 2),
      bar('03/01/2024', 1, 2),
      bar('2024-01-05', 1, 2),
    ];
    render(<PriceChart rows={rows} />);
    const times = ['2024-01-02', '2024-01-03', '2024-01-05'];
    expect(seriesOf('Candlestick')[0]!.data.map((d) => d.time)).toEqual(times);
    expect(seriesOf('Histogram')[0]!.data.map((d) => d.time)).toEqual(times);
    expect(seriesOf('Candlestick')[0]!.data[1]).toMatchObject({ open: 1, close: 2 });
  });

  it('draws a candle without high or low as its body alone', () => {
    render(<PriceChart rows={[bar('2024-01-02', 1, 2), { t: '2024-01-03', o: 5, c: 4, h: null, l: undefined }]} />);
    expect(seriesOf('Candlestick')[0]!.data[1]).toEqual({ time: '2024-01-03', open: 5, high: 5, low: 4, close: 4 });
  });

  it('leaves out marks without a date and levels without a price', () => {
    render(
      <PriceChart
        rows={ROWS}
        marks={[{ t: '', side: 'buy' }, { t: '2024-01-03', side: 'buy' }]}
        levels={[{ price: NaN, kind: 'support' }, { price: 11, kind: 'support' }]}
      />,
    );
    const [candles] = seriesOf('Candlestick');
    expect(candles!.markers?.map((m) => m.time)).toEqual(['2024-01-03']);
    expect(candles!.priceLines.map((l) => l.price)).toEqual([11]);
  });

  it('shows the empty text and removes the half-built chart when the library throws', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    failures.setData = new Error('Value is null');
    const { rerender } = render(<PriceChart rows={ROWS} />);
    expect(screen.getByText('No chart data.')).toBeInTheDocument();
    expect(screen.queryByRole('figure')).toBeNull();
    expect(onlyChart().removed).toBe(true);

    // New input gets a fresh attempt.
    delete failures.setData;
    rerender(<PriceChart rows={ROWS.slice(0, 2)} />);
    expect(screen.getByRole('figure', { name: LABEL })).toBeInTheDocument();
    expect(charts[1]!.removed).toBe(false);
  });

  it('falls back to a six-digit grey for an unset token, so alpha suffixes stay valid', () => {
    clearTokens();
    render(<PriceChart rows={ROWS} />);
    expect(onlyChart().options).toMatchObject({ layout: { textColor: '#888888' } });
    expect(seriesOf('Histogram')[0]!.data[0]!.color).toBe('#88888855');
  });
});
