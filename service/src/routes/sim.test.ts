import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { SimChart, SimRequest, SimRun } from '../../../contract';
import { call, clockedServer, operatorSession, session } from '../testing';
import { LISTED } from '../domain/listings';
import { SIM_TRADES_SHOWN } from '../domain/sim';

let app: FastifyInstance;
let operator: string;
let member: string;

beforeEach(async () => {
  ({ app } = await clockedServer());
  operator = await operatorSession(app, 'op@example.com');
  member = (await session(app, 'member@example.com')).access_token;
});

afterEach(() => app.close());

const defaults: SimRequest = {
  strategy: 'morlesk_core',
  seed: 7,
  n_stocks: 12,
  years: 4,
  capital: 3500000,
  risk_pct: 1,
  style: 'take_profits',
  park_idle: true,
  market_filter: false,
};

const run = async (body: unknown, token = operator) => call(app, { method: 'POST', url: '/api/v1/sim/run', token, body });
const ran = async (change: Partial<SimRequest> = {}) => {
  const answer = await run({ ...defaults, ...change });
  expect(answer.statusCode, answer.body).toBe(200);
  return answer.json() as SimRun;
};

describe('who may use the Sim Lab', () => {
  it.each([
    ['POST', '/api/v1/sim/run', defaults],
    ['POST', '/api/v1/sim/chart', { ...defaults, symbol: 'ABC' }],
    ['POST', '/api/v1/sim/run', { nonsense: true }],
    ['GET', '/api/v1/sim/anything', undefined],
  ] as const)('a signed-in non-operator is refused %s %s', async (method, url, body) => {
    const answer = await call(app, { method, url, token: member, body });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: 'Operators only.' });
  });

  it('a caller without a session is refused before anything else', async () => {
    expect((await run(defaults, '')).statusCode).toBe(401);
  });
});

describe('a simulation run', () => {
  it('is the same market and result for the same market number, another for another', async () => {
    const first = await ran();
    expect(await ran()).toEqual(first);
    const other = await ran({ seed: 8 });
    expect(other.stocks.map((s) => s.symbol)).not.toEqual(first.stocks.map((s) => s.symbol));
    expect(first.seed).toBe(7);
    expect(first.stocks).toHaveLength(12);
    expect(first.equity_curve).toHaveLength(4 * 252);
    expect(first.market_curve.map((p) => p.t)).toEqual(first.equity_curve.map((p) => p.t));
    expect(first.equity_curve[0]!.equity).toBe(3500000);
    expect(first.window).toEqual({ start: first.equity_curve[0]!.t, end: first.equity_curve.at(-1)!.t });
  });

  it('never gives a made-up stock a listed ticker', async () => {
    // This market's letters, drawn freely, would include XOM.
    const r = await ran({ seed: 409, n_stocks: 30, years: 2 });
    expect(new Set(r.stocks.map((s) => s.symbol)).size).toBe(30);
    expect(r.stocks.map((s) => s.symbol).filter((s) => LISTED.has(s))).toEqual([]);
  });

  it('adds up: stock trades and wins match the trade list, and the market return is its curve', async () => {
    const r = await ran({ years: 2, n_stocks: 6 });
    expect(r.trade_count).toBe(r.trades.length);
    for (const s of r.stocks) {
      const own = r.trades.filter((t) => t.symbol === s.symbol);
      expect(s.trades).toBe(own.length + (s.open ? 1 : 0));
      expect(s.wins).toBe(own.filter((t) => t.pnl > 0).length);
    }
    expect(r.market_return).toBeCloseTo(r.market_curve.at(-1)!.equity / 3500000 - 1, 3);
    expect(r.review[0]).toMatch(/^The bot made [+-]\d+\.\d%/);
  });

  it('returns only the latest trades of a busy run, with the full count', async () => {
    const busy = await ran({ strategy: 'rsi_reversion', n_stocks: 30, years: 10 });
    expect(busy.trade_count).toBeGreaterThan(SIM_TRADES_SHOWN);
    expect(busy.trades).toHaveLength(SIM_TRADES_SHOWN);
    // The oldest trades are the ones left out: what is shown closes in date order up to the end.
    const exits = busy.trades.map((t) => t.exit_t);
    expect([...exits].sort()).toEqual(exits);
    expect(exits[0]! > busy.window.start).toBe(true);
  });

  it.each([
    ['the selling style', { style: 'let_run' as const }],
    ['the market filter', { market_filter: true }],
    ['idle cash', { park_idle: false }],
    ['the strategy', { strategy: 'donchian_breakout' }],
  ])('changing %s changes the result on the same market', async (_name, change) => {
    const base = await ran();
    const changed = await ran(change);
    expect(changed.stocks.map((s) => s.symbol)).toEqual(base.stocks.map((s) => s.symbol));
    expect(changed.equity_curve).not.toEqual(base.equity_curve);
  });

  it.each([
    ['too many stocks', { n_stocks: 50 }],
    ['a market number of 0', { seed: 0 }],
    ['too little money', { capital: 0 }],
    ['a risk that is not offered', { risk_pct: 4 }],
    ['an unknown style', { style: 'yolo' }],
  ])('%s is judged by the service: 422', async (_name, change) => {
    const answer = await run({ ...defaults, ...change });
    expect(answer.statusCode).toBe(422);
  });
});

describe('a stock chart', () => {
  it('shows the run window of the chosen stock, so the trades land on its bars', async () => {
    const r = await ran();
    const traded = r.trades[0]!;
    const answer = await call(app, { method: 'POST', url: '/api/v1/sim/chart', token: operator, body: { ...defaults, symbol: traded.symbol } });
    const { rows } = answer.json() as SimChart;
    expect(rows.map((row) => row.t)).toEqual(r.equity_curve.map((p) => p.t));
    const entry = rows.find((row) => row.t === traded.entry_t)!;
    expect(traded.entry_px).toBeGreaterThanOrEqual(entry.l! * 0.99);
    expect(traded.entry_px).toBeLessThanOrEqual(entry.h! * 1.01);
    expect(rows.every((row) => row.sma200 !== null)).toBe(true);
  });

  it.each(['ZZZZZ', 'AAPL'])('a ticker not in this made-up market (%s) is 404', async (symbol) => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/sim/chart', token: operator, body: { ...defaults, symbol } });
    expect(answer.statusCode).toBe(404);
  });
});
