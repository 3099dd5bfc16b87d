// The page benchmark's comparator: the chart library drawing the same data as the kit's price
// and series charts, directly, with the same options and colours but without React or the kit.
import { markRendered } from './timing';
import { ColorType, LineStyle, createChart } from 'lightweight-charts';
import type { IChartApi, SeriesMarker, Time } from 'lightweight-charts';
import '../../web/styles/index.css';
import { fiveYearsOfBars, manySeries, priceLevels, tradeMarks } from './data';

document.documentElement.dataset.theme = 'dark';
const style = getComputedStyle(document.documentElement);
const css = (name: string) => style.getPropertyValue(name).trim();

function chartIn(height: number): IChartApi {
  const box = document.createElement('div');
  box.className = 'lw';
  box.style.height = `${height}px`;
  document.getElementById('root')!.append(box);
  return createChart(box, {
    height,
    autoSize: true,
    layout: {
      background: { type: ColorType.Solid, color: 'transparent' },
      textColor: css('--muted'),
      fontFamily: 'Inter, system-ui, Segoe UI, sans-serif',
      fontSize: 11,
    },
    grid: { vertLines: { color: css('--grid') }, horzLines: { color: css('--grid') } },
    rightPriceScale: { borderVisible: false },
    timeScale: { borderVisible: false },
    crosshair: {
      vertLine: { color: css('--line2'), style: LineStyle.Dashed },
      horzLine: { color: css('--line2'), style: LineStyle.Dashed },
    },
  });
}

function price() {
  const rows = fiveYearsOfBars();
  const chart = chartIn(360);
  const good = css('--good');
  const bad = css('--bad');
  const candles = chart.addCandlestickSeries({ upColor: good, downColor: bad, borderVisible: false, wickUpColor: good, wickDownColor: bad });
  candles.setData(rows.map((r) => ({ time: r.t, open: r.o!, high: r.h!, low: r.l!, close: r.c! })));
  const overlays = [
    ['sma20', '--c1', LineStyle.Solid],
    ['sma50', '--c2', LineStyle.Solid],
    ['sma200', '--c3', LineStyle.Solid],
    ['bbu', '--faint', LineStyle.Dotted],
    ['bbl', '--faint', LineStyle.Dotted],
  ] as const;
  for (const [field, colour, lineStyle] of overlays) {
    const line = chart.addLineSeries({ color: css(colour), lineWidth: 1, lineStyle, priceLineVisible: false, lastValueVisible: false, crosshairMarkerVisible: false });
    line.setData(rows.filter((r) => r[field] != null).map((r) => ({ time: r.t, value: r[field]! })));
  }
  const markers: SeriesMarker<Time>[] = tradeMarks(rows)
    .sort((a, b) => (a.t < b.t ? -1 : 1))
    .map((m) =>
      m.side === 'buy'
        ? { time: m.t, position: 'belowBar', color: good, shape: 'arrowUp', text: m.text || 'B' }
        : { time: m.t, position: 'aboveBar', color: bad, shape: 'arrowDown', text: m.text || 'S' },
    );
  candles.setMarkers(markers);
  for (const level of priceLevels(rows)) {
    const support = level.kind === 'support';
    candles.createPriceLine({ price: level.price, color: support ? good : bad, lineWidth: 1, lineStyle: LineStyle.Dashed, axisLabelVisible: true, title: support ? 'S' : 'R' });
  }
  const volume = chart.addHistogramSeries({ priceFormat: { type: 'volume' }, priceScaleId: 'vol', priceLineVisible: false, lastValueVisible: false });
  chart.priceScale('vol').applyOptions({ scaleMargins: { top: 0.85, bottom: 0 } });
  volume.setData(rows.map((r) => ({ time: r.t, value: r.v!, color: `${r.c! >= r.o! ? good : bad}55` })));
  chart.timeScale().fitContent();
}

function series() {
  const chart = chartIn(260);
  const percent = { type: 'custom' as const, minMove: 0.0001, formatter: (v: number) => `${(v * 100).toFixed(1)}%` };
  const palette = ['--c1', '--c2', '--c3', '--c4', '--c5', '--c6', '--c7'];
  manySeries(10, 2500).forEach((s, k) => {
    const colour = css(s.color ?? palette[k % palette.length]!);
    const data = s.points.map((p) => ({ time: p.t as Time, value: p.v as number }));
    const api = s.area
      ? chart.addAreaSeries({ lineColor: colour, topColor: `${colour}40`, bottomColor: `${colour}05`, lineWidth: 2, priceFormat: percent, priceLineVisible: false, title: s.name })
      : chart.addLineSeries({ color: colour, lineWidth: 2, lineStyle: s.dashed ? LineStyle.Dashed : LineStyle.Solid, priceFormat: percent, priceLineVisible: false, title: s.name });
    api.setData(data);
  });
  chart.timeScale().fitContent();
}

const view = new URLSearchParams(location.search).get('view');
if (view === 'price') price();
else if (view === 'series') series();
markRendered();
