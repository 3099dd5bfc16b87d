import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { BrokerConnection, ConnectionPortfolio, PracticePortfolio, Wallet } from '../../../contract';
import { call, clockedServer, session, stepUpGrant, type ManualClock } from '../testing';
import { seedPracticeConnection } from '../domain/accounts';
import { marketDay, weekdaysFrom } from '../domain/calendar';
import { closeOn } from '../domain/market';
import { recordFill } from '../state/portfolio';

let app: FastifyInstance;
let clock: ManualClock;
let ann: string;
beforeEach(async () => {
  ({ app, clock } = await clockedServer());
  ann = (await session(app, 'ann@example.com')).access_token;
});
afterEach(() => app.close());

const get = async <T>(url: string, token = ann) => (await call(app, { url, token })).json() as T;

async function connect(token: string, provider: string, label: string): Promise<BrokerConnection> {
  const credentials = provider.startsWith('alpaca') ? { key_id: 'PKTEST00001', secret: 'long-enough-secret' } : { secret: 'long-enough-secret' };
  const answer = await call(app, { method: 'POST', url: '/api/v1/brokerages', token, body: { provider, label, credentials }, stepUp: await stepUpGrant(app, token) });
  expect(answer.statusCode).toBe(201);
  return answer.json() as BrokerConnection;
}

const userId = (email: string) => app.service.store.userByEmail(email)?.id ?? '';

describe('the wallet', () => {
  it('lists the internal practice account once and every connected broker account with its figures', async () => {
    seedPracticeConnection(app.service.state, userId('ann@example.com'), clock.now());
    const alpaca = await connect(ann, 'alpaca_paper', 'My Alpaca');
    const pub = await connect(ann, 'public_readonly', 'Public');
    const { accounts } = await get<Wallet>('/api/v1/wallet');
    expect(accounts.map((a) => [a.id, a.provider, a.real_money])).toEqual([
      ['paper', 'paper', false],
      [alpaca.id, 'alpaca_paper', false],
      [pub.id, 'public_readonly', true],
    ]);
    for (const a of accounts.slice(1)) {
      const figures = await get<ConnectionPortfolio>(`/api/v1/portfolio/connections/${a.id}`);
      expect([a.equity, a.cash, a.positions]).toEqual([figures.account.equity, figures.account.cash, figures.positions]);
    }
  });

  it('the practice account in the wallet is the one Holdings shows', async () => {
    const practice = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    const { accounts } = await get<Wallet>('/api/v1/wallet');
    expect(accounts[0]).toMatchObject({ id: 'paper', equity: practice.equity, cash: practice.cash });
    expect(accounts[0]?.positions?.map((p) => p.symbol)).toEqual(practice.positions.map((p) => p.symbol));
  });

  it('a disconnected account leaves the wallet', async () => {
    const alpaca = await connect(ann, 'alpaca_paper', 'My Alpaca');
    expect((await call(app, { method: 'DELETE', url: `/api/v1/brokerages/${alpaca.id}`, token: ann })).statusCode).toBe(204);
    expect((await get<Wallet>('/api/v1/wallet')).accounts.map((a) => a.id)).toEqual(['paper']);
    expect((await call(app, { url: `/api/v1/portfolio/connections/${alpaca.id}`, token: ann })).statusCode).toBe(404);
  });
});

describe('connection portfolios', () => {
  it("answers another person's connection like a missing one", async () => {
    const alpaca = await connect(ann, 'alpaca_paper', 'My Alpaca');
    const bob = (await session(app, 'bob@example.com')).access_token;
    for (const url of [`/api/v1/portfolio/connections/${alpaca.id}`, '/api/v1/portfolio/connections/brk-999']) {
      const answer = await call(app, { url, token: bob });
      expect(answer.statusCode).toBe(404);
    }
    expect((await get<Wallet>('/api/v1/wallet', bob)).accounts.map((a) => a.id)).toEqual(['paper']);
  });

  it('holds still through a day and adds up: cash plus holdings is the value', async () => {
    const alpaca = await connect(ann, 'alpaca_paper', 'My Alpaca');
    const url = `/api/v1/portfolio/connections/${alpaca.id}`;
    const first = await get<ConnectionPortfolio>(url);
    clock.advance(600);
    expect(await get<ConnectionPortfolio>(url)).toEqual(first);
    expect(first.account.cash).toBeGreaterThanOrEqual(0);
    expect(first.account.equity).toBeGreaterThanOrEqual(first.account.cash);
    expect(first.positions.every((p) => Number.isInteger(p.qty) && p.qty > 0)).toBe(true);
  });

  it("holds what the bot's orders filled through it, valued at the day's close, in the wallet too", async () => {
    const alpaca = await connect(ann, 'alpaca_paper', 'My Alpaca');
    const url = `/api/v1/portfolio/connections/${alpaca.id}`;
    const before = await get<ConnectionPortfolio>(url);
    const fill = { account: String(alpaca.id), strategy_id: 'stg-1', strategy: 'Trend', kind: 'trend_ema', symbol: 'KO', qty: 7, stop: null, order_id: 'ord-1' };
    const today = marketDay(clock.now());
    const close = closeOn('KO', today, clock.now())!;
    // Bought yesterday at 100, and 3 more today at the close.
    recordFill(app.service.state.portfolio, userId('ann@example.com'), { ...fill, side: 'buy', price: 100, day: weekdaysFrom(today, -1), ts: '' });
    recordFill(app.service.state.portfolio, userId('ann@example.com'), { ...fill, qty: 3, side: 'buy', price: close, day: today, ts: '' });

    const after = await get<ConnectionPortfolio>(url);
    expect(after.positions).toEqual([{ symbol: 'KO', qty: 10 }]);
    expect(after.account.cash).toBeCloseTo(before.account.cash - 700 - 3 * close, 2);
    expect(after.account.equity).toBeCloseTo(after.account.cash + 10 * close, 2);
    // Today's change is the move of what was held since yesterday.
    expect(after.account.day_pnl).toBeCloseTo(7 * (close - closeOn('KO', weekdaysFrom(today, -1), clock.now())!), 2);
    const inWallet = (await get<Wallet>('/api/v1/wallet')).accounts.find((a) => a.id === alpaca.id);
    expect(inWallet?.positions).toEqual(after.positions);
  });

  it("the service practice connection reports the practice account's value and today's change", async () => {
    const conn = seedPracticeConnection(app.service.state, userId('ann@example.com'), clock.now());
    const figures = await get<ConnectionPortfolio>(`/api/v1/portfolio/connections/${conn.id}`);
    const practice = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    expect(figures.account).toMatchObject({ equity: practice.equity, cash: practice.cash });
    expect(figures.positions).toEqual(practice.positions.map(({ symbol, qty }) => ({ symbol, qty })));
  });

  it.each(['/api/v1/wallet', '/api/v1/portfolio/connections/brk-1'])('%s refuses an address outside the IP allow-list', async (url) => {
    const saved = await call(app, { method: 'PUT', url: '/api/v1/security/ip-allowlist', token: ann, body: { entries: ['203.0.113.7'] }, stepUp: await stepUpGrant(app, ann) });
    expect(saved.statusCode).toBe(200);
    const answer = await call(app, { url, token: ann });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: expect.stringMatching(/IP allow-list/) });
  });
});
