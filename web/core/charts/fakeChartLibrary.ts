// A stand-in for the chart library in unit tests: it records what the kit asks for.
// Only test files import it (through vi.mock), so it never reaches the page bundle.
import { afterEach, beforeEach, vi } from 'vitest';

export interface FakeSeries {
  kind: 'Candlestick' | 'Line' | 'Area' | 'Histogram';
  options: Record<string, unknown>;
  data: Record<string, unknown>[];
  markers: Record<string, unknown>[] | null;
  priceLines: Record<string, unknown>[];
}

export interface FakeChart {
  container: HTMLElement;
  options: Record<string, unknown>;
  series: FakeSeries[];
  priceScales: Record<string, Record<string, unknown>>;
  fitted: boolean;
  removed: boolean;
}

export const charts: FakeChart[] = [];

/** When set, the next call of this name on a series throws, as the real library does on bad input. */
export const failures: { setData?: Error; createChart?: Error } = {};

function resetFakeCharts() {
  charts.length = 0;
  delete failures.setData;
  delete failures.createChart;
}

function makeSeries(kind: FakeSeries['kind'], options: Record<string, unknown> = {}): FakeSeries & object {
  const s: FakeSeries = { kind, options, data: [], markers: null, priceLines: [] };
  return Object.assign(s, {
    setData(data: Record<string, unknown>[]) {
      if (failures.setData) throw failures.setData;
      s.data = data.map((d) => ({ ...d }));
    },
    setMarkers(markers: Record<string, unknown>[]) {
      s.markers = markers.map((m) => ({ ...m }));
    },
    createPriceLine(options: Record<string, unknown>) {
      s.priceLines.push({ ...options });
      return {};
    },
  });
}

export const createChart = vi.fn((container: HTMLElement, options: Record<string, unknown>) => {
  if (failures.createChart) throw failures.createChart;
  const chart: FakeChart = { container, options, series: [], priceScales: {}, fitted: false, removed: false };
  charts.push(chart);
  const add = (kind: FakeSeries['kind']) => (opts?: Record<string, unknown>) => {
    const s = makeSeries(kind, opts);
    chart.series.push(s);
    return s;
  };
  return {
    addCandlestickSeries: add('Candlestick'),
    addLineSeries: add('Line'),
    addAreaSeries: add('Area'),
    addHistogramSeries: add('Histogram'),
    priceScale(id: string) {
      return {
        applyOptions(opts: Record<string, unknown>) {
          chart.priceScales[id] = { ...chart.priceScales[id], ...opts };
        },
      };
    },
    timeScale() {
      return {
        fitContent() {
          chart.fitted = true;
        },
      };
    },
    remove() {
      chart.removed = true;
    },
  };
});

/** Sets theme tokens on the root element as the style sheet would. */
export function setTokens(tokens: Record<string, string>) {
  for (const [name, value] of Object.entries(tokens)) document.documentElement.style.setProperty(name, value);
}

export function clearTokens() {
  document.documentElement.removeAttribute('style');
}

// Distinct values, so a test can tell which token a colour came from.
export const TOKENS = {
  '--muted': '#a0a0a1',
  '--grid': '#a0a0a2',
  '--line2': '#a0a0a3',
  '--good': '#00aa00',
  '--bad': '#aa0000',
  '--faint': '#a0a0a4',
  '--panel2': '#a0a0a5',
  '--c1': '#c10001',
  '--c2': '#c20002',
  '--c3': '#c30003',
  '--c4': '#c40004',
  '--c5': '#c50005',
  '--c6': '#c60006',
  '--c7': '#c70007',
};

/** Each test of the calling file starts with no charts, no failures and the TOKENS theme. */
export function freshChartsEachTest() {
  beforeEach(() => {
    resetFakeCharts();
    setTokens(TOKENS);
  });
  afterEach(() => {
    clearTokens();
    vi.restoreAllMocks();
  });
}
