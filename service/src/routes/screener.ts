// The screener: a fixed universe of large US stocks, measured on their daily closes and picked
// by named presets. Figures are rounded here; the page shows them as sent.
import type { FastifyPluginAsync } from 'fastify';
import type { ScreenerAnswer, ScreenerPresets, ScreenerRow } from '../../../contract';
import { HttpError } from '../errors';
import { requireUser } from '../guards';
import { dailyBars } from '../synthetic';

export const UNIVERSE: readonly string[] = (
  'AAPL MSFT NVDA AMZN GOOGL META TSLA BRK.B JPM V UNH XOM LLY JNJ WMT MA PG AVGO HD CVX MRK ABBV KO PEP COST ' +
  'ADBE CRM NFLX AMD TMO MCD CSCO ACN ABT LIN DHR WFC TXN NKE PM NEE ORCL DIS BMY UPS RTX HON QCOM INTC AMGN LOW ' +
  'IBM CAT GS SBUX BA GE MS BLK DE PLD MDT ISRG'
).split(' ');

/** The bars every measure is taken from: a year and a little, so the 52-week high has a full year. */
const BARS = 260;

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

const round1 = (x: number) => Math.round(x * 10) / 10;

/** Wilder's RSI over the last `period` changes. */
export function rsi(closes: readonly number[], period = 14): number {
  const start = closes.length - period - 1;
  if (start < 0) return 50;
  let gains = 0;
  let losses = 0;
  for (let i = start + 1; i < closes.length; i++) {
    const change = (closes[i] ?? 0) - (closes[i - 1] ?? 0);
    if (change > 0) gains += change;
    else losses -= change;
  }
  if (losses === 0) return gains === 0 ? 50 : 100;
  return 100 - 100 / (1 + gains / losses);
}

export function measure(symbol: string, now: number): ScreenerRow {
  const bars = dailyBars(symbol, BARS, now);
  const closes = bars.map((b) => b.c);
  const last = closes[closes.length - 1] ?? 0;
  const back = (days: number) => closes[Math.max(0, closes.length - 1 - days)] ?? last;
  const recent = closes.slice(-64);
  const logReturns = recent.slice(1).map((c, i) => Math.log(c / (recent[i] ?? c)));
  const mean = logReturns.reduce((a, b) => a + b, 0) / Math.max(1, logReturns.length);
  const variance = logReturns.reduce((a, r) => a + (r - mean) ** 2, 0) / Math.max(1, logReturns.length - 1);
  const yearHigh = Math.max(...bars.slice(-252).map((b) => b.h));
  return {
    symbol,
    price: last,
    return_1m_pct: round1((last / back(21) - 1) * 100),
    return_6m_pct: round1((last / back(126) - 1) * 100),
    rsi14: round1(rsi(closes)),
    volatility_ann_pct: round1(Math.sqrt(variance * 252) * 100),
    dist_52w_high_pct: round1(Math.min(0, (last / yearHigh - 1) * 100)),
  };
}

export function screen(presetKey: string, limit: number, now: number): ScreenerAnswer {
  const preset = Object.hasOwn(PRESETS, presetKey) ? PRESETS[presetKey] : undefined;
  if (!preset) throw new HttpError(404, `There is no screener preset named "${presetKey}".`);
  const matched = UNIVERSE.map((s) => measure(s, now)).filter(preset.keep).sort(preset.order);
  const shown = matched.slice(0, limit);
  return {
    results: shown,
    note: `${matched.length} of ${UNIVERSE.length} stocks match; showing ${shown.length}. Daily closes from a development data source.`,
  };
}

export const screenerRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/screener/presets', async (request): Promise<ScreenerPresets> => {
    requireUser(request);
    return screenerPresets();
  });

  app.get<{ Querystring: { preset: string; limit: number } }>(
    '/api/v1/screener',
    {
      schema: {
        querystring: {
          type: 'object',
          properties: {
            preset: { type: 'string', default: 'momentum', maxLength: 40 },
            limit: { type: 'integer', minimum: 1, maximum: 100, default: 20 },
          },
        },
      },
    },
    async (request): Promise<ScreenerAnswer> => {
      requireUser(request);
      return screen(request.query.preset, request.query.limit, app.service.now());
    },
  );
};
