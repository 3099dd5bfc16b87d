import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { Quotes, StockAnalysis, StockAnalysisReport } from '../../../contract';
import { call, session, testServer } from '../testing';

const NOW = Date.parse('2026-03-04T15:00:00Z');

describe('stock analysis and quotes', () => {
  let app: FastifyInstance;
  let token: string;
  beforeEach(async () => {
    app = await testServer({ now: () => NOW });
    token = (await session(app, 'ann@example.com')).access_token;
  });
  afterEach(() => app.close());

  const analyze = async (symbol: string) => {
    const answer = await call(app, { url: `/api/v1/quant/analyze/${encodeURIComponent(symbol)}`, token });
    expect(answer.statusCode).toBe(200);
    return answer.json() as StockAnalysis;
  };

  async function report(symbol: string): Promise<StockAnalysisReport> {
    const analysis = await analyze(symbol);
    if (!analysis.ok) throw new Error(analysis.note);
    return analysis;
  }

  it.each(['/api/v1/quant/analyze/AAPL', '/api/v1/market/quotes?symbols=AAPL'])('%s answers signed-in callers only', async (url) => {
    expect((await call(app, { url })).statusCode).toBe(401);
  });

  it('analyses five years of bars whose figures agree with the chart', async () => {
    const a = await report(' msft ');
    expect(a.symbol).toBe('MSFT');
    expect(a.bars).toBe(a.chart.length);
    expect(a.bars).toBeGreaterThanOrEqual(1250);
    expect(a.as_of).toBe('2026-03-04');
    const dates = a.chart.map((r) => r.t);
    expect([...dates].sort()).toEqual(dates);

    const lastRow = a.chart[a.chart.length - 1]!;
    const closes = a.chart.map((r) => r.c ?? NaN);
    const mean20 = closes.slice(-20).reduce((x, y) => x + y, 0) / 20;
    expect(a.technicals?.close).toBe(lastRow.c);
    expect(a.technicals?.sma20).toBeCloseTo(mean20, 2);
    expect(a.technicals?.rsi14).toBeCloseTo(lastRow.rsi ?? NaN, 1);
    expect(a.technicals?.macd).toBeCloseTo(lastRow.macd ?? NaN, 3);
    // The lines come from the whole history, so even the first row of the window has its 200-day average.
    expect(a.chart.every((r) => r.sma200 !== null)).toBe(true);
    expect(lastRow.bbu! - lastRow.bbl!).toBeGreaterThan(0);

    const close = lastRow.c!;
    expect(a.support_resistance.support.every((l) => l.price < close)).toBe(true);
    expect(a.support_resistance.resistance.every((l) => l.price >= close)).toBe(true);
    const { counts, edges } = a.distribution!.histogram!;
    expect(edges).toHaveLength(counts.length + 1);
    expect(counts.reduce((x, y) => x + y, 0)).toBe(756);
    expect(a.core?.layers.length).toBeGreaterThan(0);
    expect(a.core?.entry).toBe(a.core?.layers.every((l) => l.passed));
    for (const f of Object.values(a.core?.factors ?? {})) expect(Math.abs(f.value ?? 0)).toBeLessThanOrEqual(1);
  });

  it('gives the same answer for the same ticker and day, and a different one for another ticker', async () => {
    const first = await report('NVDA');
    expect(await report('nvda')).toEqual(first);
    expect((await report('JPM')).technicals?.close).not.toBe(first.technicals?.close);
  });

  it.each(['A/B', 'TOOLONG', '12', 'ZZZZ', 'BRK.B.C'])('has no analysis for %j and says why', async (symbol) => {
    const a = await analyze(symbol);
    expect(a.ok).toBe(false);
    expect(a.note).toMatch(/^No price data for /);
  });

  it('a recent listing has no layered decision and its long strategies are still warming up', async () => {
    const a = await report('NEWCO');
    expect(a.bars).toBe(180);
    expect(a.core).toBeUndefined();
    expect(a.data_quality.warnings[0]).toMatch(/Only 180 daily bars/);
    const states = Object.fromEntries(a.strategies.map((s) => [s.key, s.state]));
    expect(states).toMatchObject({ morlesk_core: 'warming_up', ts_momentum: 'warming_up', rsi_reversion: null });
  });

  it('quotes each requested ticker under its own spelling, priced like the analysis', async () => {
    const answer = await call(app, { url: '/api/v1/market/quotes?symbols=aapl,VOD.L,ZZZZ,A%26B,__proto__', token });
    const quotes = answer.json() as Quotes;
    expect(Object.keys(quotes)).toEqual(['aapl', 'VOD.L', 'ZZZZ', 'A&B', '__proto__']);
    expect(quotes['VOD.L']).toEqual({ error: 'unsupported_exchange' });
    expect(quotes.ZZZZ).toEqual({ error: 'unknown_symbol' });
    expect(quotes['A&B']).toEqual({ error: 'unknown_symbol' });
    const close = (await report('AAPL')).technicals!.close!;
    expect(Math.abs(quotes.aapl!.price! / close - 1)).toBeLessThan(0.005);
    expect(['NASDAQ', 'NYSE']).toContain(quotes.aapl!.exchange);
    expect(typeof quotes.aapl!.change_pct).toBe('number');
  });
});
