// What the service shows follows from what happened: an ask-first strategy is started, its trade
// is approved, and the fill shows in the account, Holdings, Home, Results, the log and the console.
import type { FastifyInstance } from 'fastify';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type {
  AdminOverview,
  ApprovalResult,
  BrokerConnection,
  ConnectionPortfolio,
  DecisionLogEntry,
  EngineStatus,
  ExecutionQuality,
  PerformanceReport,
  PracticePortfolio,
  Strategy,
  TradeApproval,
  Wallet,
} from '../../contract';
import { call, operatorSession, signedInServer, STRATEGY_DRAFT } from './testing';

let app: FastifyInstance;
let token: string;

const get = async <T>(url: string, as = token) => {
  const answer = await call(app, { url, token: as });
  expect(answer.statusCode, answer.body).toBe(200);
  return answer.json() as T;
};
const post = async <T>(url: string, body?: unknown) => {
  const answer = await call(app, { method: 'POST', url, token, body });
  expect(answer.statusCode, answer.body).toBeLessThan(300);
  return answer.json() as T;
};

/** Counts of a list of words. */
const tally = (words: string[]) => words.reduce<Record<string, number>>((counts, w) => ({ ...counts, [w]: (counts[w] ?? 0) + 1 }), {});
const countsOf = (log: DecisionLogEntry[]) => tally(log.map((d) => (d.action === 'skip' ? 'none' : d.action)));

beforeAll(async () => {
  ({ app, token } = await signedInServer());
});

afterAll(() => app.close());

describe('one account story', () => {
  let strategy: Strategy;
  let trade: TradeApproval;
  let approved: ApprovalResult;

  it('before anything runs, nothing is proposed, held or counted', async () => {
    expect((await get<EngineStatus>('/api/v1/quant/engine')).active_strategies).toEqual([]);
    expect(await get<TradeApproval[]>('/api/v1/approvals')).toEqual([]);
    expect(await get<DecisionLogEntry[]>('/api/v1/quant/decisions')).toEqual([]);
    const results = await get<PerformanceReport>('/api/v1/quant/performance');
    expect([results.decisions_30d, results.by_strategy, results.overall.trades]).toEqual([{}, [], 0]);
    expect((await get<PracticePortfolio>('/api/v1/quant/portfolio')).positions).toEqual([]);
  });

  it('an ask-first strategy passes its backtest and starts', async () => {
    const body = { ...STRATEGY_DRAFT, name: 'Momentum', kind: 'ts_momentum', symbols: ['AAPL', 'MSFT', 'NVDA', 'COST', 'XOM', 'KO', 'HD', 'MA', 'ORCL', 'CRM'], allocation_pct: 50 };
    strategy = await post<Strategy>('/api/v1/strategies', body);
    const tested = await post<Strategy>(`/api/v1/strategies/${strategy.id}/backtest`);
    expect(tested.last_backtest?.gate).toEqual({ passed: true, reasons: [] });
    expect((await post<Strategy>(`/api/v1/strategies/${strategy.id}/activate`)).status).toBe('active');
    expect((await get<EngineStatus>('/api/v1/quant/engine')).active_strategies).toEqual([{ id: strategy.id, name: 'Momentum', kind: 'ts_momentum' }]);
  });

  it('evaluated, it proposes the trades the risk engine let through, and only those', async () => {
    await post('/api/v1/strategies/run-once');
    const queue = await get<TradeApproval[]>('/api/v1/approvals');
    // The log is newest first; the queue in the order proposed.
    const today = (await get<DecisionLogEntry[]>('/api/v1/quant/decisions')).filter((d) => d.mode === 'paper').reverse();
    expect(queue.length).toBeGreaterThan(0);
    expect(queue.map((t) => t.symbol)).toEqual(today.filter((d) => d.order_state === 'awaiting_approval').map((d) => d.symbol));
    expect(today.filter((d) => d.risk.approved === false).every((d) => !queue.some((t) => t.symbol === d.symbol))).toBe(true);
    trade = queue[0]!;
    expect(trade).toMatchObject({ side: 'buy', strategy: 'Momentum' });
  });

  it('approved, the trade fills at the made-up price on the practice account', async () => {
    approved = await post<ApprovalResult>(`/api/v1/approvals/${trade.id}/approve`);
    expect(approved).toEqual({ result: `filled on Practice account at $${trade.price!.toFixed(2)}` });
    expect((await get<TradeApproval[]>('/api/v1/approvals')).map((t) => t.id)).not.toContain(trade.id);
  });

  it("Holdings holds it: the practice account's position, cash and value, and the wallet agree", async () => {
    const practice = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    const cost = trade.qty * trade.price!;
    expect(practice.positions).toEqual([
      { symbol: trade.symbol, qty: trade.qty, avg_price: trade.price, price: trade.price, price_is_live: true, value: Math.round(cost * 100) / 100, unrealized: 0, unrealized_pct: 0, opened_day: '2026-03-04' },
    ]);
    expect(practice.cash).toBeCloseTo(100_000 - cost, 2);
    expect(practice.equity).toBe(100_000);
    const paper = (await get<Wallet>('/api/v1/wallet')).accounts[0];
    expect(paper).toMatchObject({ id: 'paper', equity: practice.equity, cash: practice.cash, positions: [{ symbol: trade.symbol, qty: trade.qty }] });
  });

  it("Home's broker tile reads the same account: what it holds and today's change", async () => {
    const [practiceConnection] = await get<BrokerConnection[]>('/api/v1/brokerages');
    expect(practiceConnection).toMatchObject({ provider: 'paper', status: 'active', can_trade: true });
    const tile = await get<ConnectionPortfolio>(`/api/v1/portfolio/connections/${String(practiceConnection!.id)}`);
    expect(tile).toEqual({ account: { equity: 100_000, day_pnl: 0, cash: (await get<PracticePortfolio>('/api/v1/quant/portfolio')).cash }, positions: [{ symbol: trade.symbol, qty: trade.qty }] });
  });

  it('the decision log says the order filled, and Results counts the decisions the log holds', async () => {
    const log = await get<DecisionLogEntry[]>('/api/v1/quant/decisions?limit=1000');
    expect(log.find((d) => d.mode === 'paper' && d.symbol === trade.symbol)).toMatchObject({ action: 'enter', order_state: 'filled', risk: { approved: true } });
    const results = await get<PerformanceReport>('/api/v1/quant/performance');
    expect(results.decisions_30d).toEqual(countsOf(log.filter((d) => Date.parse(d.ts) >= app.service.now() - 30 * 24 * 3600 * 1000)));
    expect(results.by_strategy).toEqual([expect.objectContaining({ strategy_id: strategy.id, name: 'Momentum', status: 'active', trades: 0 })]);
    expect(results.equity_curve.at(-1)).toEqual({ day: '2026-03-04', equity: 100_000 });
    const quality = await get<ExecutionQuality>('/api/v1/trading/execution-quality?days=30');
    expect(quality.strategy).toMatchObject({ orders: 1, fill_rate_pct: 100, avg_slippage_bps: 0 });
  });

  it('the operator console counts the running strategy and no order left open', async () => {
    const operator = await operatorSession(app, 'op@example.com');
    expect((await get<AdminOverview>('/api/v1/admin/overview', operator)).trading).toMatchObject({ active_strategies: 1, open_unreconciled_orders: 0 });
  });
});
