import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrokerConnection, ConnectionPortfolio, DecisionLogEntry, Session, Strategy, TradeApproval } from '../../../contract';
import { accountSettings } from '../domain/accountSettings';
import { PROPOSAL_LIFETIME_MS } from '../domain/bot';
import { marketDay } from '../domain/calendar';
import { approvalsOf } from '../state/brokers';
import { recordFill } from '../state/portfolio';
import { call, type ManualClock, session, settleBacktest, signedInServer, signIn, stepUpGrant, STRATEGY_DRAFT } from '../testing';

let app: FastifyInstance;
let clock: ManualClock;
let token: string;
let userId: string;

beforeEach(async () => {
  ({ app, clock, token } = await signedInServer());
  userId = app.service.store.userByEmail('ann@example.com')?.id ?? '';
});

afterEach(() => app.close());

const queue = async (as = token) => (await call(app, { url: '/api/v1/approvals', token: as })).json() as TradeApproval[];
const decide = (id: string | number, decision: 'approve' | 'reject', as = token) =>
  call(app, { method: 'POST', url: `/api/v1/approvals/${encodeURIComponent(String(id))}/${decision}`, token: as });
const decisions = async () => (await call(app, { url: '/api/v1/quant/decisions?limit=1000', token })).json() as DecisionLogEntry[];
const figures = async (conn: BrokerConnection) => (await call(app, { url: `/api/v1/portfolio/connections/${String(conn.id)}`, token })).json() as ConnectionPortfolio;

/** A practice connection through the public calls, authorised with these caps. */
async function authorisedConnection(maxOrder = 5000, perDay = 25000): Promise<BrokerConnection> {
  const conn = (
    await call(app, {
      method: 'POST',
      url: '/api/v1/brokerages',
      token,
      stepUp: await stepUpGrant(app, token),
      body: { provider: 'alpaca_paper', label: 'Paper', credentials: { key_id: 'PK12345678', secret: 'secret-secret' } },
    })
  ).json() as BrokerConnection;
  await call(app, {
    method: 'POST',
    url: `/api/v1/brokerages/${conn.id}/authorize-trading`,
    token,
    body: { max_order_value: maxOrder, daily_notional_cap: perDay, confirm: 'AUTHORIZE Paper' },
  });
  return conn;
}

/** Stocks on which six-month momentum finds buys on the test day. */
const MOMENTUM = ['AAPL', 'MSFT', 'NVDA', 'COST', 'XOM', 'KO', 'HD', 'MA', 'ORCL', 'CRM'];

/** A momentum strategy through the connection, started and evaluated once. */
async function evaluatedStrategy(conn: BrokerConnection | null, approval: 'ask' | 'auto' = 'ask'): Promise<Strategy> {
  const body = { ...STRATEGY_DRAFT, kind: 'ts_momentum', symbols: MOMENTUM, allocation_pct: 50, approval, connection_id: conn?.id ?? null };
  const s = (await call(app, { method: 'POST', url: '/api/v1/strategies', token, body })).json() as Strategy;
  settleBacktest(app, 'ann@example.com', s.id);
  expect((await call(app, { method: 'POST', url: `/api/v1/strategies/${s.id}/activate`, token })).statusCode).toBe(200);
  expect((await call(app, { method: 'POST', url: '/api/v1/strategies/run-once', token })).statusCode).toBe(200);
  return s;
}

/** The decision a waiting trade came from. */
const decisionOf = async (t: TradeApproval) => (await decisions()).find((d) => d.mode !== 'replay' && d.symbol === t.symbol && d.proposal.side === t.side);

describe('the trades waiting for approval', () => {
  it('are none without a running strategy that asks first, even where the bot may trade', async () => {
    const conn = await authorisedConnection();
    expect(await queue()).toEqual([]);
    await call(app, { method: 'POST', url: '/api/v1/strategies', token, body: { ...STRATEGY_DRAFT, connection_id: conn.id } });
    expect(await queue()).toEqual([]);
    await evaluatedStrategy(conn, 'auto');
    expect(await queue()).toEqual([]);
  });

  it("are what a running asking strategy proposed, within the connection's cap, each with its decision", async () => {
    const conn = await authorisedConnection(2000);
    const s = await evaluatedStrategy(conn);
    const trades = await queue();
    expect(trades.length).toBeGreaterThan(0);
    for (const t of trades) {
      expect(t).toMatchObject({ side: 'buy', strategy: s.name, target: null });
      expect(Number.isInteger(t.qty) && t.qty >= 1).toBe(true);
      expect(t.qty * (t.price ?? Infinity)).toBeLessThanOrEqual(2000);
      expect(t.stop).toBeLessThan(t.price ?? 0);
      expect(Date.parse(t.expires_at)).toBe(clock.now() + PROPOSAL_LIFETIME_MS);
      expect(t.reasoning?.steps.map((step) => step.title)).toEqual(['Signal', 'Size', 'Exit plan', 'Risk engine']);
      expect(await decisionOf(t)).toMatchObject({ action: 'enter', order_state: 'awaiting_approval', risk: { approved: true }, proposal: { qty: t.qty, price: t.price } });
    }
    // Proposed once: loading again changes nothing.
    expect(await queue()).toEqual(trades);
  });

  it('lapse after their lifetime, and the log says so', async () => {
    await evaluatedStrategy(await authorisedConnection());
    const [first] = await queue();
    clock.advance(PROPOSAL_LIFETIME_MS / 1000);
    token = ((await signIn(app, 'ann@example.com')).json() as Session).access_token;
    const late = await decide(first?.id ?? '', 'approve');
    expect(late.statusCode).toBe(409);
    expect(await queue()).toEqual([]);
    expect((await decisionOf(first!))?.order_state).toBe('expired');
  });
});

describe('deciding', () => {
  it('approving fills at the made-up price and the account holds it; skipping leaves nothing', async () => {
    const conn = await authorisedConnection();
    await evaluatedStrategy(conn);
    const before = await figures(conn);
    const trades = await queue();
    expect(trades.length).toBeGreaterThanOrEqual(2);
    const [first, second] = trades as [TradeApproval, TradeApproval];

    const approved = await decide(first.id, 'approve');
    expect(approved.statusCode).toBe(200);
    expect(approved.json()).toEqual({ result: `filled on Paper at $${first.price!.toFixed(2)}` });
    const after = await figures(conn);
    expect(after.positions).toEqual([{ symbol: first.symbol, qty: first.qty }]);
    expect(after.account.cash).toBeCloseTo(before.account.cash - first.qty * first.price!, 2);
    // Bought at today's close, so the value has not moved yet.
    expect(after.account.equity).toBeCloseTo(before.account.equity, 2);
    expect((await decisionOf(first))?.order_state).toBe('filled');

    expect((await decide(second.id, 'reject')).statusCode).toBe(204);
    expect((await decisionOf(second))?.order_state).toBe('declined');
    expect((await figures(conn)).positions).toEqual(after.positions);
    expect(await queue()).toEqual(trades.slice(2));
    expect((await decide(first.id, 'approve')).statusCode).toBe(404);
  });

  it("nobody decides another person's trade", async () => {
    await evaluatedStrategy(await authorisedConnection());
    const [first] = await queue();
    const bob = (await session(app, 'bob@example.com')).access_token;
    expect((await decide(first?.id ?? '', 'approve', bob)).statusCode).toBe(404);
    expect((await decide(first?.id ?? '', 'reject', bob)).statusCode).toBe(404);
    expect((await queue())[0]).toEqual(first);
  });

  it.each([
    ['a pulled kill switch', () => void (accountSettings(app.service.store, userId).risk.kill_switch = true), { error: 'kill_switch_engaged' }],
    ['a halt for everyone', () => void (app.service.state.admin.global_halt = true), 'Trading is halted for everyone by the operator.'],
  ])('%s refuses buys and keeps them waiting', async (_case, engage, detail) => {
    await evaluatedStrategy(await authorisedConnection());
    const [first] = await queue();
    engage();
    const refused = await decide(first?.id ?? '', 'approve');
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toEqual({ detail });
    expect((await queue())[0]).toEqual(first);
  });

  it('a halt for everyone still lets a sale through', async () => {
    const conn = await authorisedConnection();
    const s = await evaluatedStrategy(conn);
    const [buy] = await queue();
    await decide(buy!.id, 'approve');
    // The strategy's exit proposed on the same connection.
    approvalsOf(app.service.state.brokers, userId).push({ ...approvalsOf(app.service.state.brokers, userId)[0]!, id: 'apr-sell', side: 'sell', symbol: buy!.symbol, qty: buy!.qty, strategy_id: String(s.id), decision_id: 'none' });
    app.service.state.admin.global_halt = true;
    expect((await decide('apr-sell', 'approve')).statusCode).toBe(200);
    expect((await figures(conn)).positions).toEqual([]);
  });

  it.each([
    ['takes today past the daily cap', 4999, "This order would take today's orders past your cap of $5,000 per day."],
    ['costs more than the cash left', 0, /^This order is worth \$[\d,]+, more than the \$[\d,]+ of cash in Paper\.$/],
  ])('a buy that %s is refused', async (_case, tradedToday, detail) => {
    const conn = await authorisedConnection(5000, tradedToday > 0 ? 5000 : 250_000);
    await evaluatedStrategy(conn);
    const [first] = await queue();
    const cash = (await figures(conn)).account.cash;
    // Earlier orders of the day, straight into the record.
    const spend = tradedToday > 0 ? tradedToday : cash - 1;
    recordFill(app.service.state.portfolio, userId, { account: String(conn.id), strategy_id: null, strategy: 'by hand', kind: '', symbol: 'KO', side: 'buy', qty: 1, price: spend, day: marketDay(clock.now()), ts: new Date(clock.now()).toISOString(), stop: null, order_id: 'ord-x' });
    const refused = await decide(first?.id ?? '', 'approve');
    expect(refused.statusCode).toBe(409);
    expect((refused.json() as { detail: string }).detail).toMatch(detail);
  });

  it.each([
    ['revoking', 'POST', 'revoke-trading'],
    ['disconnecting', 'DELETE', ''],
  ] as const)("%s takes the connection's trades off the queue", async (_case, method, action) => {
    const conn = await authorisedConnection();
    await evaluatedStrategy(conn);
    const [first] = await queue();
    await call(app, { method, url: `/api/v1/brokerages/${conn.id}${action ? `/${action}` : ''}`, token });
    expect(await queue()).toEqual([]);
    expect((await decide(first?.id ?? '', 'approve')).statusCode).toBe(404);
    expect((await decisionOf(first!))?.order_state).toBe('cancelled');
  });
});
