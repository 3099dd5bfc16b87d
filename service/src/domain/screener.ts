// The screener: the market's large US stocks, measured on their made-up histories with the
// same lines as every other feature, and picked by named presets. Figures are rounded here; the
// page shows them as sent.
import type { ScreenerAnswer, ScreenerPresets, ScreenerRow } from '../../../contract';
import { HttpError } from '../errors';
import { recentVol } from './indicators';
import { LARGE_CAPS } from './listings';
import { seriesOf } from './market';
import { round } from './stats';

const round1 = (x: number) => round(x, 1);

interface Preset {
  description: string;
  keep: (row: ScreenerRow) => boolean;
  /** Negative when a comes first. */
  order: (a: ScreenerRow, b: ScreenerRow) => number;
}

const PRESETS: Record<string, Preset> = {
  momentum: {
    description: 'Strongest six-month gainers that are still rising this month.',
    keep: (r) => r.return_6m_pct > 0 && r.return_1m_pct > 0,
    order: (a, b) => b.return_6m_pct - a.return_6m_pct,
  },
  oversold: {
    description: 'RSI under 35: stocks that sold off hard in the last few weeks.',
    keep: (r) => r.rsi14 < 35,
    order: (a, b) => a.rsi14 - b.rsi14,
  },
  near_52w_high: {
    description: 'Within 5% of their 52-week high.',
    keep: (r) => r.dist_52w_high_pct >= -5,
    order: (a, b) => b.dist_52w_high_pct - a.dist_52w_high_pct,
  },
  low_volatility: {
    description: 'The calmest stocks by annualised volatility.',
    keep: () => true,
    order: (a, b) => a.volatility_ann_pct - b.volatility_ann_pct,
  },
  dip_in_uptrend: {
    description: 'Up over six months but down over the last month.',
    keep: (r) => r.return_6m_pct > 0 && r.return_1m_pct < 0,
    order: (a, b) => a.return_1m_pct - b.return_1m_pct,
  },
};

export function screenerPresets(): ScreenerPresets {
  return Object.fromEntries(Object.entries(PRESETS).map(([key, p]) => [key, p.description]));
}

export function measure(symbol: string, nowMs: number): ScreenerRow {
  const s = seriesOf(symbol, nowMs);
  const at = s.length - 1;
  const price = s.closes[at] ?? 0;
  const yearHigh = Math.max(...s.bars.slice(-252).map((b) => b.h));
  return {
    symbol,
    price,
    return_1m_pct: round1((s.change(21)[at] ?? 0) * 100),
    return_6m_pct: round1((s.change(126)[at] ?? 0) * 100),
    rsi14: round1(s.rsi(14)[at] ?? 50),
    volatility_ann_pct: round1(recentVol(s, 63) * 100),
    dist_52w_high_pct: round1(Math.min(0, (price / yearHigh - 1) * 100)),
  };
}

export function screen(presetKey: string, limit: number, nowMs: number): ScreenerAnswer {
  const preset = Object.hasOwn(PRESETS, presetKey) ? PRESETS[presetKey] : undefined;
  if (!preset) throw new HttpError(404, `There is no screener preset named "${presetKey}".`);
  const matched = LARGE_CAPS.map((s) => measure(s, nowMs)).filter(preset.keep).sort(preset.order);
  const shown = matched.slice(0, limit);
  return {
    results: shown,
    note: `${matched.length} of ${LARGE_CAPS.length} stocks match; showing ${shown.length}. Daily closes from a development data source.`,
  };
}
