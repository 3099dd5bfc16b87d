// One symbol on one day reads the same close, and the same RSI where it is shown, on every page
// of the service.
import type { FastifyInstance } from 'fastify';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type {
  AnalysisChartRow,
  BacktestResult,
  DecisionLogEntry,
  IndexQuotes,
  PracticePortfolio,
  PriceHistory,
  Quotes,
  ScreenerAnswer,
  StockAnalysisReport,
  Strategy,
} from '../../contract';
import { recordFill } from './state/portfolio';
import { call, settleBacktest, signedInServer, STRATEGY_DRAFT } from './testing';

const SYMBOL = 'MSFT';
const TODAY = '2026-03-04';

let app: FastifyInstance;
let token: string;
let chart: Map<string, AnalysisChartRow>;

const get = async <T>(url: string) => {
  const answer = await call(app, { url, token });
  expect(answer.statusCode, answer.body).toBe(200);
  return answer.json() as T;
};

beforeAll(async () => {
  ({ app, token } = await signedInServer());
  const analysis = await get<StockAnalysisReport>(`/api/v1/quant/analyze/${SYMBOL}`);
  chart = new Map(analysis.chart.map((row) => [row.t, row]));
});

afterAll(() => app.close());

/** What one page reads for the symbol: a day, its close and, where the page shows one, its RSI. */
interface Reading {
  day: string;
  close: number;
  rsi?: number | null;
}

/** A strategy backtest without costs: on a day it holds its one position, its value is its cash and the shares at that day's close. */
async function fromBacktest(): Promise<Reading> {
  const body = { strategy: 'trend_ema', symbols: [SYMBOL], range: '1y', initial_capital: 100_000, cost_bps: 0, slippage_bps: 0, risk_per_trade_pct: 1, params: {} };
  const answer = await call(app, { method: 'POST', url: '/api/v1/quant/backtest', token, body });
  const bt = answer.json() as BacktestResult;
  const trade = bt.trades.find((t) => t.exit_t > bt.equity_curve[bt.equity_curve.findIndex((p) => p.t === t.entry_t) + 1]!.t);
  if (!trade) throw new Error('no trade held over a close');
  const entry = bt.equity_curve.findIndex((p) => p.t === trade.entry_t);
  const held = bt.equity_curve[entry + 1]!;
  const cash = bt.equity_curve[entry - 1]!.equity - trade.qty * trade.entry_px;
  return { day: held.t, close: (held.equity - cash) / trade.qty };
}

/** The practice account holding the symbol, marked at the close. */
async function fromPracticeHistory(): Promise<Reading> {
  const userId = app.service.store.userByEmail('ann@example.com')!.id;
  recordFill(app.service.state.portfolio, userId, { account: 'paper', strategy_id: null, strategy: 'by hand', kind: '', symbol: SYMBOL, side: 'buy', qty: 3, price: 100, day: '2026-02-02', ts: '', stop: null, order_id: 'o-1' });
  const held = (await get<PracticePortfolio>('/api/v1/quant/portfolio')).positions.find((p) => p.symbol === SYMBOL)!;
  return { day: TODAY, close: held.price };
}

/** What the bot saw, as its decision log records it: today, and a replayed day two months back. */
async function fromDecisionLog(day: 'today' | 'replayed'): Promise<Reading> {
  if (!(await get<Strategy[]>('/api/v1/strategies')).length) {
    const s = (await call(app, { method: 'POST', url: '/api/v1/strategies', token, body: { ...STRATEGY_DRAFT, symbols: [SYMBOL] } })).json() as Strategy;
    settleBacktest(app, 'ann@example.com', s.id);
    await call(app, { method: 'POST', url: `/api/v1/strategies/${s.id}/activate`, token });
    await call(app, { method: 'POST', url: '/api/v1/strategies/run-once', token });
  }
  const log = await get<DecisionLogEntry[]>('/api/v1/quant/decisions?limit=1000');
  const entry = day === 'today' ? log.find((d) => d.mode !== 'replay') : log.at(-1);
  return { day: entry!.ts.slice(0, 10), close: entry!.inputs.close as number, rsi: entry!.inputs.rsi_14 as number };
}

const READINGS: [string, () => Promise<Reading>][] = [
  ['the analysis', async () => {
    const a = await get<StockAnalysisReport>(`/api/v1/quant/analyze/${SYMBOL}`);
    return { day: a.as_of, close: a.technicals!.close!, rsi: a.technicals!.rsi14 };
  }],
  ['the quotes', async () => ({ day: TODAY, close: (await get<Quotes>(`/api/v1/market/quotes?symbols=${SYMBOL}`))[SYMBOL]!.price! })],
  ['the screener', async () => {
    const row = (await get<ScreenerAnswer>('/api/v1/screener?preset=low_volatility&limit=100')).results.find((r) => r.symbol === SYMBOL)!;
    return { day: TODAY, close: row.price, rsi: row.rsi14 };
  }],
  ['the market overview, today', async () => {
    const bar = (await get<PriceHistory>(`/api/v1/market/history/${SYMBOL}?range=1mo`)).bars.at(-1)!;
    return { day: bar.t, close: bar.c };
  }],
  ['the market overview, a year back', async () => {
    const bar = (await get<PriceHistory>(`/api/v1/market/history/${SYMBOL}?range=1y`)).bars[0]!;
    return { day: bar.t, close: bar.c };
  }],
  ['the practice history', fromPracticeHistory],
  ['the decision log, today', () => fromDecisionLog('today')],
  ['the decision log, a replayed day', () => fromDecisionLog('replayed')],
  ['a strategy backtest', fromBacktest],
];

const oneDecimal = (x: number | null | undefined) => (x == null ? null : Math.round(x * 10) / 10);

describe(`${SYMBOL} on one day, read from every page`, () => {
  it.each(READINGS)('%s reads the close (and RSI) of the analysis chart', async (_page, read) => {
    const { day, close, rsi } = await read();
    const row = chart.get(day);
    expect(row, `no chart row on ${day}`).toBeDefined();
    expect(Math.abs(close - row!.c!)).toBeLessThan(0.011);
    if (rsi !== undefined) expect(oneDecimal(rsi)).toBe(oneDecimal(row!.rsi));
  });

  it('the market strip quotes the index fund at the close the analysis gives it', async () => {
    const spy = await get<StockAnalysisReport>('/api/v1/quant/analyze/SPY');
    expect((await get<IndexQuotes>('/api/v1/market/indices')).SPY?.price).toBe(spy.technicals?.close);
  });
});
