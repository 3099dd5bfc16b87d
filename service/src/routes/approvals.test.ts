import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrokerConnection, Session, TradeApproval } from '../../../contract';
import { call, clockedServer, session, signIn, stepUpGrant, type ManualClock } from '../testing';
import { connectionsOf, type StoredConnection } from '../state/brokers';
import { accountSettings } from './accountState';
import { PROPOSAL_LIFETIME_MS, proposalsFor } from './approvals';
import { seedPracticeConnection } from './brokers';

let app: FastifyInstance;
let clock: ManualClock;
let token: string;
let userId: string;

beforeEach(async () => {
  ({ app, clock } = await clockedServer());
  token = (await session(app, 'ann@example.com')).access_token;
  userId = app.service.store.userByEmail('ann@example.com')?.id ?? '';
});

afterEach(() => app.close());

const queue = async (as = token) => (await call(app, { url: '/api/v1/approvals', token: as })).json() as TradeApproval[];
const decide = (id: string | number, decision: 'approve' | 'reject', as = token) =>
  call(app, { method: 'POST', url: `/api/v1/approvals/${encodeURIComponent(String(id))}/${decision}`, token: as });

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

const stored = (id: string | number): StoredConnection => {
  const conn = connectionsOf(app.service.state.brokers, userId).find((c) => c.id === id);
  if (!conn) throw new Error(`no connection ${id}`);
  return conn;
};

describe('the proposals the queue is fed', () => {
  it('stay empty until the bot may trade on a connection, then hold plausible buys within its cap', async () => {
    expect(await queue()).toEqual([]);
    await authorisedConnection(2000);
    const trades = await queue();
    expect(trades.length).toBeGreaterThanOrEqual(2);
    for (const t of trades) {
      expect(t.side).toBe('buy');
      expect(Number.isInteger(t.qty) && t.qty >= 1).toBe(true);
      expect(t.qty * (t.price ?? Infinity)).toBeLessThanOrEqual(2000);
      expect(t.stop).toBeLessThan(t.price ?? 0);
      expect(t.target).toBeGreaterThan(t.price ?? Infinity);
      expect(Date.parse(t.expires_at)).toBe(clock.now() + PROPOSAL_LIFETIME_MS);
      expect(t.reasoning?.steps.length).toBeGreaterThan(0);
    }
    expect(new Set(trades.map((t) => t.symbol)).size).toBe(trades.length);
    // Handed out once a day: loading again changes nothing.
    expect(await queue()).toEqual(trades);
  });

  it('are the same for the same person, connection and day, and differ between connections', () => {
    const conn = (id: string): StoredConnection => ({ ...seedPracticeConnection(app.service.state, userId, clock.now()), id });
    const strip = (list: ReturnType<typeof proposalsFor>) => list.map(({ symbol, qty, price }) => ({ symbol, qty, price }));
    const a = strip(proposalsFor(userId, conn('brk-7'), clock.now()));
    expect(strip(proposalsFor(userId, conn('brk-7'), clock.now()))).toEqual(a);
    expect(strip(proposalsFor(userId, conn('brk-8'), clock.now()))).not.toEqual(a);
  });

  it('come for the seeded practice account without any step of the person', async () => {
    seedPracticeConnection(app.service.state, userId, clock.now());
    expect((await queue()).length).toBeGreaterThanOrEqual(2);
  });

  it('lapse after their lifetime and are not handed out again that day', async () => {
    await authorisedConnection();
    const [first] = await queue();
    clock.advance(PROPOSAL_LIFETIME_MS / 1000);
    token = ((await signIn(app, 'ann@example.com')).json() as Session).access_token;
    const late = await decide(first?.id ?? '', 'approve');
    expect(late.statusCode).toBe(409);
    expect(await queue()).toEqual([]);
  });
});

describe('deciding', () => {
  it('approving answers what was done and takes the trade off; skipping takes it off too', async () => {
    await authorisedConnection();
    const [first, second, ...rest] = await queue();
    const approved = await decide(first?.id ?? '', 'approve');
    expect(approved.statusCode).toBe(200);
    expect(approved.json()).toEqual({ result: 'order placed on Paper' });
    const skipped = await decide(second?.id ?? '', 'reject');
    expect(skipped.statusCode).toBe(204);
    expect(await queue()).toEqual(rest);
    expect((await decide(first?.id ?? '', 'approve')).statusCode).toBe(404);
  });

  it("nobody decides another person's trade", async () => {
    await authorisedConnection();
    const [first] = await queue();
    const bob = (await session(app, 'bob@example.com')).access_token;
    expect((await decide(first?.id ?? '', 'approve', bob)).statusCode).toBe(404);
    expect((await decide(first?.id ?? '', 'reject', bob)).statusCode).toBe(404);
    expect((await queue())[0]).toEqual(first);
  });

  it('a pulled kill switch refuses buys and keeps them waiting', async () => {
    await authorisedConnection();
    const [first] = await queue();
    accountSettings(app.service.store, userId).risk.kill_switch = true;
    const refused = await decide(first?.id ?? '', 'approve');
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toEqual({ detail: { error: 'kill_switch_engaged' } });
    expect((await queue())[0]).toEqual(first);
  });

  it('a buy that would pass the daily cap is refused', async () => {
    const conn = await authorisedConnection(5000, 5000);
    const [first] = await queue();
    Object.assign(stored(conn.id), { spent_day: new Date(clock.now()).toISOString().slice(0, 10), spent: 4999 });
    const refused = await decide(first?.id ?? '', 'approve');
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toEqual({ detail: "This order would take today's orders past your cap of $5,000 per day." });
  });

  it.each([
    ['revoking', 'POST', 'revoke-trading'],
    ['disconnecting', 'DELETE', ''],
  ] as const)('%s takes the connection\'s trades off the queue', async (_case, method, action) => {
    const conn = await authorisedConnection();
    const [first] = await queue();
    await call(app, { method, url: `/api/v1/brokerages/${conn.id}${action ? `/${action}` : ''}`, token });
    expect(await queue()).toEqual([]);
    expect((await decide(first?.id ?? '', 'approve')).statusCode).toBe(404);
  });
});
