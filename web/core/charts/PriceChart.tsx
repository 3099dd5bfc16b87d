import { useCallback } from 'react';
import { LineStyle } from 'lightweight-charts';
import type { IChartApi, SeriesMarker, Time } from 'lightweight-charts';
import { candleData, fieldData, sortedMarks, usableLevels, volumeData } from './data';
import type { RowField } from './data';
import { cssVar, withAlpha } from './theme';
import { ThemedChart } from './ThemedChart';
import type { ChartMark, ChartRow, PriceLevel } from './types';
import { useSameContent } from './useThemedChart';

export interface PriceChartProps {
  rows: ChartRow[];
  height?: number;
  levels?: PriceLevel[];
  marks?: ChartMark[];
}

// Shared defaults keep the inputs' identity stable between renders.
const NO_LEVELS: PriceLevel[] = [];
const NO_MARKS: ChartMark[] = [];

const OVERLAYS: { field: RowField; colour: string; style: LineStyle }[] = [
  { field: 'sma20', colour: '--c1', style: LineStyle.Solid },
  { field: 'sma50', colour: '--c2', style: LineStyle.Solid },
  { field: 'sma200', colour: '--c3', style: LineStyle.Solid },
  { field: 'bbu', colour: '--faint', style: LineStyle.Dotted },
  { field: 'bbl', colour: '--faint', style: LineStyle.Dotted },
];

export const PRICE_CHART_EMPTY = 'No chart data.';

/** Candles with moving averages, Bollinger Bands, volume, trade marks and price levels. */
export function PriceChart({ rows, height = 360, levels = NO_LEVELS, marks = NO_MARKS }: PriceChartProps) {
  const stableRows = useSameContent(rows);
  const stableLevels = useSameContent(levels);
  const stableMarks = useSameContent(marks);
  const enough = stableRows.length >= 2;

  const draw = useCallback(
    (chart: IChartApi) => drawPriceChart(chart, stableRows, stableLevels ?? NO_LEVELS, stableMarks ?? NO_MARKS),
    [stableRows, stableLevels, stableMarks],
  );
  return (
    <ThemedChart
      draw={enough ? draw : null}
      height={height}
      label="Price chart with moving averages, Bollinger Bands and volume"
      empty={PRICE_CHART_EMPTY}
    />
  );
}

function drawPriceChart(chart: IChartApi, rows: ChartRow[], levels: PriceLevel[], marks: ChartMark[]) {
  const good = cssVar('--good');
  const bad = cssVar('--bad');

  const candles = chart.addCandlestickSeries({
    upColor: good,
    downColor: bad,
    borderVisible: false,
    wickUpColor: good,
    wickDownColor: bad,
  });
  candles.setData(candleData(rows));

  for (const overlay of OVERLAYS) {
    const line = chart.addLineSeries({
      color: cssVar(overlay.colour),
      lineWidth: 1,
      lineStyle: overlay.style,
      priceLineVisible: false,
      lastValueVisible: false,
      crosshairMarkerVisible: false,
    });
    line.setData(fieldData(rows, overlay.field));
  }

  if (marks.length > 0) {
    const markers: SeriesMarker<Time>[] = sortedMarks(marks).map((m) =>
      m.side === 'buy'
        ? { time: m.t, position: 'belowBar', color: good, shape: 'arrowUp', text: m.text || 'B' }
        : { time: m.t, position: 'aboveBar', color: bad, shape: 'arrowDown', text: m.text || 'S' },
    );
    candles.setMarkers(markers);
  }

  for (const level of usableLevels(levels)) {
    const support = level.kind === 'support';
    candles.createPriceLine({
      price: level.price,
      color: support ? good : bad,
      lineWidth: 1,
      lineStyle: LineStyle.Dashed,
      axisLabelVisible: true,
      title: support ? 'S' : 'R',
    });
  }

  const volume = chart.addHistogramSeries({
    priceFormat: { type: 'volume' },
    priceScaleId: 'vol',
    priceLineVisible: false,
    lastValueVisible: false,
  });
  chart.priceScale('vol').applyOptions({ scaleMargins: { top: 0.85, bottom: 0 } });
  volume.setData(volumeData(rows, withAlpha(good, '55'), withAlpha(bad, '55')));

  chart.timeScale().fitContent();
}
