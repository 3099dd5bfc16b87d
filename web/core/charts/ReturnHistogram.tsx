import { fmtPct } from '../format';
import { PRICE_CHART_EMPTY } from './PriceChart';
import { isNum } from './data';

export interface ReturnHistogramProps {
  /** Count of days in each bin. */
  counts: number[];
  /** Bin edges as fractions, one more than the counts. */
  edges: number[];
}

const WIDTH = 640;
const BASE = 150;

/** Bars of daily returns, green right of zero and red left of it. */
export function ReturnHistogram({ counts, edges }: ReturnHistogramProps) {
  const bins = counts.map((c) => (isNum(c) && c > 0 ? c : 0));
  const bounds = edges;
  if (bins.length === 0) return <div className="muted">{PRICE_CHART_EMPTY}</div>;

  const w = WIDTH / bins.length;
  // Bars keep a one-unit gap while there is room for it; very narrow bars shrink it in proportion.
  const gap = w >= 4 ? 1 : w / 10;
  const m = Math.max(1, ...bins);

  return (
    <svg
      viewBox={`0 0 ${WIDTH} 166`}
      className="chart"
      style={{ height: 170 }}
      role="img"
      aria-label="Histogram of daily returns"
    >
      {bins.map((count, i) => {
        const h = (count / m) * BASE;
        const centre = ((bounds[i] ?? NaN) + (bounds[i + 1] ?? NaN)) / 2;
        return (
          <rect
            key={i}
            x={i * w + gap}
            y={BASE - h}
            width={w - 2 * gap}
            height={h}
            style={{ fill: centre >= 0 ? 'var(--good)' : 'var(--bad)' }}
            opacity={0.75}
          />
        );
      })}
      <text className="axis" x={0} y={163}>
        {fmtPct(bounds[0], 1)}
      </text>
      <text className="axis" x={WIDTH} y={163} textAnchor="end">
        {fmtPct(bounds[bounds.length - 1], 1)}
      </text>
      <text className="axis" x={WIDTH / 2} y={163} textAnchor="middle">
        daily return
      </text>
    </svg>
  );
}
