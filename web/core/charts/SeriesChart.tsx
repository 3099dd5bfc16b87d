import { useCallback, useMemo } from 'react';
import { LineStyle } from 'lightweight-charts';
import type { IChartApi, ISeriesApi, PriceFormat, SeriesType } from 'lightweight-charts';
import { fmtPct } from '../format';
import { isNum, pointData } from './data';
import type { ValueDatum } from './data';
import { CHART_PALETTE, cssVar, withAlpha } from './theme';
import { ThemedChart } from './ThemedChart';
import type { ChartSeries } from './types';
import { useSameContent } from './useThemedChart';

export interface SeriesChartProps {
  series: ChartSeries[];
  height?: number;
  percent?: boolean;
  bands?: number[];
}

const NO_BANDS: number[] = [];

const SERIES_CHART_EMPTY = 'Not enough data points to draw a chart yet.';

interface DrawnSeries {
  source: ChartSeries;
  data: ValueDatum[];
}

/** The series a chart can draw: two usable points or more, in the order given. */
function drawableSeries(series: readonly ChartSeries[]): DrawnSeries[] {
  const drawn: DrawnSeries[] = [];
  for (const s of series) {
    const data = pointData(s.points);
    if (data.length >= 2) drawn.push({ source: s, data });
  }
  return drawn;
}

/** A series' colour: a custom property by name, a colour as given, else its palette place. */
function seriesColour(colour: string | undefined, position: number): string {
  if (typeof colour === 'string' && colour.startsWith('--')) return cssVar(colour);
  if (typeof colour === 'string' && colour !== '') return colour;
  return cssVar(CHART_PALETTE[position % CHART_PALETTE.length] ?? '--c1');
}

function percentLabel(value: number): string {
  return fmtPct(value, 1);
}

/** Lines and areas over time, optionally on a percent axis with horizontal reference bands. */
export function SeriesChart({ series, height = 260, percent = false, bands = NO_BANDS }: SeriesChartProps) {
  const stableSeries = useSameContent(series);
  const stableBands = useSameContent(bands);
  const drawn = useMemo(() => drawableSeries(stableSeries), [stableSeries]);

  const draw = useCallback(
    (chart: IChartApi) => drawSeriesChart(chart, drawn, percent, stableBands ?? NO_BANDS),
    [drawn, percent, stableBands],
  );
  return (
    <ThemedChart
      draw={drawn.length > 0 ? draw : null}
      height={height}
      label={`Chart: ${drawn.map((d) => String(d.source.name ?? '')).join(', ')}`}
      empty={SERIES_CHART_EMPTY}
    />
  );
}

function drawSeriesChart(chart: IChartApi, drawn: DrawnSeries[], percent: boolean, bands: number[]) {
  const priceFormat: PriceFormat = percent
    ? { type: 'custom', minMove: 0.0001, formatter: percentLabel }
    : { type: 'price', precision: 2, minMove: 0.01 };
  const titled = drawn.length > 1;

  let first: ISeriesApi<SeriesType> | null = null;
  drawn.forEach(({ source, data }, position) => {
    const colour = seriesColour(source.color, position);
    const title = titled ? String(source.name ?? '') : '';
    const api: ISeriesApi<SeriesType> = source.area
      ? chart.addAreaSeries({
          lineColor: colour,
          topColor: withAlpha(colour, '40'),
          bottomColor: withAlpha(colour, '05'),
          lineWidth: 2,
          priceFormat,
          priceLineVisible: false,
          title,
        })
      : chart.addLineSeries({
          color: colour,
          lineWidth: 2,
          lineStyle: source.dashed ? LineStyle.Dashed : LineStyle.Solid,
          priceFormat,
          priceLineVisible: false,
          title,
        });
    api.setData(data);
    first ??= api;
  });

  if (first) {
    const target: ISeriesApi<SeriesType> = first;
    for (const band of bands.filter(isNum)) {
      target.createPriceLine({
        price: band,
        color: cssVar('--line2'),
        lineWidth: 1,
        lineStyle: LineStyle.Dotted,
        axisLabelVisible: false,
        title: '',
      });
    }
  }

  chart.timeScale().fitContent();
}
