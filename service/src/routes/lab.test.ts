import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type {
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  MonteCarloResult,
  StrategyCatalogue,
  StrategyComparison,
  WalkForwardResult,
} from '../../../contract';
import { call, clockedServer, session } from '../testing';

let app: FastifyInstance;
let token: string;

beforeEach(async () => {
  ({ app } = await clockedServer());
  token = (await session(app, 'lab@example.com')).access_token;
});

afterEach(() => app.close());

const request: BacktestRequest = {
  strategy: 'morlesk_core',
  symbols: ['AAPL', 'MSFT', 'JPM'],
  range: '1y',
  initial_capital: 100000,
  cost_bps: 1,
  slippage_bps: 5,
  risk_per_trade_pct: 1,
  params: {},
};

const post = (path: string, body: unknown) => call(app, { method: 'POST', url: `/api/v1/quant/${path}`, token, body });
const ok = async <T>(path: string, body: unknown): Promise<T> => {
  const answer = await post(path, body);
  expect(answer.statusCode, answer.body).toBe(200);
  return answer.json() as T;
};

describe('strategy catalogue', () => {
  it('lists the seven families with defaults inside their own limits', async () => {
    const answer = await call(app, { url: '/api/v1/quant/strategies', token });
    const { strategies } = answer.json() as StrategyCatalogue;
    expect(strategies.map((s) => s.key)).toEqual(['morlesk_core', 'trend_ema', 'donchian_breakout', 'ts_momentum', 'rsi_reversion', 'macd_trend', 'bollinger_reversion']);
    for (const s of strategies) {
      for (const p of Object.values(s.params)) expect(p.min <= p.default && p.default <= p.max, `${s.key} ${p.label}`).toBe(true);
    }
  });

  it.each([
    ['GET', '/api/v1/quant/strategies', undefined],
    ['POST', '/api/v1/quant/backtest', request],
    ['POST', '/api/v1/quant/backtest', {}],
    ['GET', '/api/v1/quant/correlation?symbols=AAPL,MSFT', undefined],
  ] as const)('%s %s without a session is 401 before the inputs are looked at', async (method, url, body) => {
    const answer = await call(app, { method, url, body });
    expect(answer.statusCode).toBe(401);
  });
});

describe('backtest', () => {
  it('gives the same answer for the same request, starting at the capital with consistent trades', async () => {
    const first = await ok<BacktestResult>('backtest', request);
    expect(await ok<BacktestResult>('backtest', request)).toEqual(first);
    expect(first.equity_curve[0]?.equity).toBe(100000);
    expect(first.equity_curve).toHaveLength(252);
    expect(first.drawdown_curve.map((p) => p.t)).toEqual(first.equity_curve.map((p) => p.t));
    expect(first.drawdown_curve.every((p) => p.dd <= 0)).toBe(true);
    expect(first.metrics.trades).toBe(first.trades.length);
    expect(Object.values(first.metrics.exits).reduce((a, b) => a + b, 0)).toBe(first.trades.length);
    expect(first.metrics.trials).toBe(1);
    expect(first.metrics.dsr).toBe(first.metrics.psr);
    for (const t of first.trades) {
      expect(t.entry_t <= t.exit_t && t.entry_t >= first.window.start && t.exit_t <= first.window.end).toBe(true);
      expect(Math.sign(t.pnl)).toBe(Math.sign(t.ret));
    }
  });

  it('charges costs: the same run with higher fees ends lower and pays more', async () => {
    const cheap = await ok<BacktestResult>('backtest', { ...request, range: '2y' });
    const dear = await ok<BacktestResult>('backtest', { ...request, range: '2y', cost_bps: 50 });
    expect(cheap.metrics.trades).toBeGreaterThan(0);
    expect(dear.metrics.costs_paid!).toBeGreaterThan(cheap.metrics.costs_paid!);
    expect(dear.equity_curve.at(-1)!.equity).toBeLessThan(cheap.equity_curve.at(-1)!.equity);
  });

  it('reads symbols in capitals, once each, and notes what it left out', async () => {
    const result = await ok<BacktestResult>('backtest', { ...request, symbols: [' aapl', 'AAPL', 'not a ticker'] });
    expect(result.title).toBe('Morlesk Core on AAPL');
    expect(result.data_quality?.AAPL?.warnings).toContain('listed more than once; tested once.');
    expect(result.data_quality?.['NOT A TICKER']?.warnings).toEqual(['not a ticker this service knows; left out.']);
  });

  it('a parameter changes the run', async () => {
    const plain = await ok<BacktestResult>('backtest', { ...request, range: '2y' });
    const tuned = await ok<BacktestResult>('backtest', { ...request, range: '2y', params: { min_t: 2.5 } });
    expect(tuned.metrics.trades).toBeLessThan(plain.metrics.trades);
  });

  it.each([
    ['no symbols', { symbols: [] }],
    ['only things that are not tickers', { symbols: ['', '$$$', '1ABC'] }],
  ])('%s is refused as no_data', async (_name, change) => {
    const answer = await post('backtest', { ...request, ...change });
    expect(answer.statusCode).toBe(422);
    expect(answer.json()).toEqual({ detail: { error: 'no_data' } });
  });

  it.each([
    ['an unknown strategy', { strategy: 'astrology' }, 'Unknown strategy: astrology'],
    ['a parameter outside its limits', { params: { min_score: 0.9 } }, 'Factor score needed must be between 0 and 0.5.'],
    ['a parameter the strategy lacks', { params: { fast: 10 } }, 'Morlesk Core has no parameter "fast".'],
  ])('%s is refused with a sentence', async (_name, change, detail) => {
    const answer = await post('backtest', { ...request, ...change });
    expect(answer.statusCode).toBe(422);
    expect(answer.json()).toEqual({ detail });
  });

  it.each([
    ['capital below 1000', { initial_capital: 999 }],
    ['fees above 100 bps', { cost_bps: 101 }],
    ['risk above 5%', { risk_per_trade_pct: 6 }],
    ['an unknown history', { range: '3y' }],
    ['a missing field', { params: undefined }],
  ])('%s fails validation', async (_name, change) => {
    const answer = await post('backtest', { ...request, ...change });
    expect(answer.statusCode).toBe(422);
    expect(Array.isArray((answer.json() as { detail: unknown }).detail)).toBe(true);
  });
});

describe('walk-forward', () => {
  it('chooses on the oldest data and judges on the newest, never overlapping', async () => {
    const wf = await ok<WalkForwardResult>('walk-forward', { ...request, range: '2y' });
    const { train, validation, test } = wf.segments;
    expect(train.start < train.end && train.end < validation.start && validation.end < test.start && test.start < test.end).toBe(true);
    expect(wf.test.window).toEqual(test);
    expect(wf.out_of_sample).toEqual(wf.test.metrics);
    expect(wf.trials).toBe(9);
    expect(wf.out_of_sample.trials).toBe(9);
    expect(wf.out_of_sample.dsr).toBeLessThanOrEqual(wf.out_of_sample.psr);
    expect(Object.keys(wf.chosen_params)).toEqual(['min_score', 'min_t']);
    expect(wf.sharpe_degradation_train_to_test).toBeCloseTo(wf.out_of_sample.sharpe - wf.train.best.sharpe, 2);
  });
});

describe('compare', () => {
  it('answers one row per ticked strategy in the order sent, on the benchmark dates', async () => {
    const cmp = await ok<StrategyComparison>('compare', { ...request, strategies: ['rsi_reversion', 'morlesk_core', 'trend_ema'] });
    expect(cmp.rows.map((r) => r.strategy)).toEqual(['rsi_reversion', 'morlesk_core', 'trend_ema']);
    const dates = cmp.benchmark_curve!.map((p) => p.t);
    for (const row of cmp.rows) expect(row.equity_curve.map((p) => p.t)).toEqual(dates);
    expect(cmp.note).toContain('default parameters');
  });

  it.each([
    ['one strategy', ['trend_ema'], 'Pick at least two strategies to compare.'],
    ['no strategies', undefined, 'Pick at least two strategies to compare.'],
    ['an unknown one', ['trend_ema', 'tea_leaves'], 'Unknown strategy: tea_leaves'],
  ])('%s is refused', async (_name, strategies, detail) => {
    const answer = await post('compare', { ...request, strategies });
    expect(answer.statusCode).toBe(422);
    expect(answer.json()).toEqual({ detail });
  });
});

describe('Monte Carlo', () => {
  it('gives ordered percentiles over the asked number of paths, beside the single run', async () => {
    const single = await ok<BacktestResult>('backtest', request);
    const mc = await ok<MonteCarloResult>('monte-carlo?paths=300', request);
    const r = mc.monte_carlo.total_return!;
    expect(mc.monte_carlo.paths).toBe(300);
    expect(mc.monte_carlo.note).toBeUndefined();
    expect(r.p5 <= r.p25 && r.p25 <= r.p50 && r.p50 <= r.p75 && r.p75 <= r.p95).toBe(true);
    expect(mc.monte_carlo.max_drawdown!.p5).toBeLessThanOrEqual(mc.monte_carlo.max_drawdown!.p50);
    expect(mc.monte_carlo.prob_loss!).toBeGreaterThanOrEqual(0);
    expect(mc.metrics.total_return).toBe(single.metrics.total_return);
  });

  it('answers only a note when the run has too few trades to resample', async () => {
    const thin = { ...request, strategy: 'donchian_breakout', symbols: ['AAPL'] };
    expect((await ok<BacktestResult>('backtest', thin)).metrics.trades).toBeLessThan(5);
    const mc = await ok<MonteCarloResult>('monte-carlo?paths=1000', thin);
    expect(mc.monte_carlo.note).toMatch(/too few to resample/);
    expect(mc.monte_carlo.total_return).toBeUndefined();
  });
});

describe('correlation', () => {
  const get = (qs: string) => call(app, { url: `/api/v1/quant/correlation?${qs}`, token });

  it('is a symmetric matrix with ones on the diagonal, symbols in capitals once each', async () => {
    const answer = await get('symbols=aapl%2CMSFT%2CJPM%2CAAPL&range=2y');
    const c = answer.json() as CorrelationResult;
    expect(c.symbols).toEqual(['AAPL', 'MSFT', 'JPM']);
    expect(c.n).toBe(503);
    c.matrix.forEach((row, i) => row.forEach((r, j) => expect(r).toBe(c.matrix[j]![i]!)));
    expect(c.matrix.map((row, i) => row[i])).toEqual([1, 1, 1]);
    expect(c.note).toBeUndefined();
  });

  it('answers a note for a single symbol and no_data for none', async () => {
    expect(((await get('symbols=AAPL')).json() as CorrelationResult).note).toBe('Correlation needs at least two different symbols.');
    const none = await get('symbols=%2C%2C');
    expect(none.statusCode).toBe(422);
    expect(none.json()).toEqual({ detail: { error: 'no_data' } });
  });
});
