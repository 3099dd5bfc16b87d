import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrokerCatalogEntry, BrokerConnection, ConnectBrokerRequest, Session } from '../../../contract';
import { call, type ManualClock, session, signedInServer, signIn, stepUpGrant } from '../testing';
import { seedPracticeConnection } from '../domain/accounts';
import { COOLING_OFF_MS } from './brokers';

let app: FastifyInstance;
let clock: ManualClock;
let token: string;

beforeEach(async () => {
  ({ app, clock, token } = await signedInServer());
});

afterEach(() => app.close());

const SECRET = 'sk-very-secret-value-9QZ7';
const alpacaPaper: ConnectBrokerRequest = {
  provider: 'alpaca_paper',
  label: 'My Alpaca account',
  credentials: { key_id: 'PKTEST1234ABCD', secret: SECRET },
};

async function connect(body: unknown = alpacaPaper, as = token) {
  return call(app, { method: 'POST', url: '/api/v1/brokerages', token: as, body, stepUp: await stepUpGrant(app, as) });
}

async function connected(body: ConnectBrokerRequest = alpacaPaper, as = token): Promise<BrokerConnection> {
  const answer = await connect(body, as);
  expect(answer.statusCode).toBe(201);
  return answer.json() as BrokerConnection;
}

const list = async (as = token) => (await call(app, { url: '/api/v1/brokerages', token: as })).json() as BrokerConnection[];

const authorize = (id: string | number, body: unknown, as = token) =>
  call(app, { method: 'POST', url: `/api/v1/brokerages/${encodeURIComponent(String(id))}/authorize-trading`, token: as, body });

const phrase = (label: string) => `AUTHORIZE ${label}`;

describe('broker catalogue and connections', () => {
  it('lists the catalogue with connectable account types for supported brokers only', async () => {
    const catalog = (await call(app, { url: '/api/v1/brokerages/catalog', token })).json() as BrokerCatalogEntry[];
    const supported = catalog.filter((b) => b.status === 'supported');
    expect(supported.map((b) => b.id)).toEqual(['alpaca', 'tradier', 'public']);
    for (const broker of supported) {
      expect(broker.providers?.every((p) => p.startsWith(`${broker.id}_`))).toBe(true);
    }
    expect(await list()).toEqual([]);
  });

  it('connecting asks for a fresh confirmation first and creates nothing without it', async () => {
    const refused = await call(app, { method: 'POST', url: '/api/v1/brokerages', token, body: alpacaPaper });
    expect(refused.statusCode).toBe(403);
    expect(refused.json()).toEqual({ detail: { error: 'step_up_required' } });
    expect(await list()).toEqual([]);
  });

  it('keeps no key and sends none back: only a hint of the key id', async () => {
    const conn = await connected();
    expect(conn).toMatchObject({
      label: 'My Alpaca account',
      provider: 'alpaca_paper',
      status: 'active',
      real_money: false,
      can_trade: true,
      trade_enabled: false,
      trading_pending: false,
      hint: '…ABCD',
      max_order_value: null,
      daily_notional_cap: null,
    });
    const everything = JSON.stringify([conn, await list(), app.service.state.brokers]);
    expect(everything).not.toContain(SECRET);
    expect(everything).not.toContain('PKTEST1234');
  });

  it.each([
    ['a view-only account holds real money and cannot trade', { provider: 'public_readonly', credentials: { secret: 'pub-secret-0001' } }, { real_money: true, can_trade: false }],
    ['a sandbox is practice money', { provider: 'tradier_sandbox', credentials: { token: 'tok-123456789', account_id: 'VA000042' } }, { real_money: false, can_trade: true, hint: '…0042' }],
    ['blanks around the label are not kept', { label: '  Spare  ' }, { label: 'Spare' }],
  ])('%s', async (_case, change, expected) => {
    expect(await connected({ ...alpacaPaper, ...change })).toMatchObject(expected);
  });

  it.each([
    ['an account type no broker offers', { provider: 'alpaca_margin' }, 422, ['provider: not an account type this service can connect']],
    ['a broker that is only planned', { provider: 'tastytrade_sandbox', credentials: { client_secret: 'x', refresh_token: 'y' } }, 422, ['provider: not an account type this service can connect']],
    ['a key left empty', { credentials: { key_id: 'PK1', secret: '   ' } }, 422, ['credentials.secret: field required']],
    ['a label of blanks', { label: '   ' }, 422, ['label: must not be empty']],
    ['a label over 100 characters', { label: 'x'.repeat(101) }, 422, ['label: must be at most 100 characters']],
  ])('refuses %s', async (_case, change, status, messages) => {
    const answer = await connect({ ...alpacaPaper, ...change });
    expect(answer.statusCode).toBe(status);
    const detail = (answer.json() as { detail: { msg: string }[] }).detail;
    expect(detail.map((d) => d.msg)).toEqual(messages.map((m) => m.replace(/^body\./, '')));
    expect(await list()).toEqual([]);
  });

  it('refuses a real-money tradable type while those are off, before asking for a confirmation', async () => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/brokerages', token, body: { ...alpacaPaper, provider: 'alpaca_live' } });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: { error: 'live_trading_disabled' } });
  });
});

describe('authorising the bot', () => {
  it('accepts the exact phrase with blanks around it and stores the caps, with no cooling-off on practice money', async () => {
    const conn = await connected();
    const answer = await authorize(conn.id, { max_order_value: 5000, daily_notional_cap: 25000, confirm: `  ${phrase(conn.label)} ` });
    expect(answer.statusCode).toBe(200);
    expect(answer.json()).toMatchObject({ trade_enabled: true, trading_pending: false, max_order_value: 5000, daily_notional_cap: 25000 });
    expect((await list())[0]).toMatchObject({ trade_enabled: true });
  });

  it.each([
    ['a phrase in the wrong case', { confirm: 'authorize My Alpaca account' }, 400, { error: 'confirmation_mismatch', type_exactly: 'AUTHORIZE My Alpaca account' }],
    ['another label', { confirm: 'AUTHORIZE My Alpaca' }, 400, { error: 'confirmation_mismatch', type_exactly: 'AUTHORIZE My Alpaca account' }],
    ['a cap per order over 25,000', { max_order_value: 25001 }, 422, [{ msg: 'max_order_value: must be at least 1 and at most 25000' }]],
    ['a daily cap of 0', { daily_notional_cap: 0 }, 422, [{ msg: 'daily_notional_cap: must be at least 1 and at most 250000' }]],
    ['cents in a cap', { max_order_value: 10.5 }, 422, [{ msg: 'max_order_value: must be multiple of 1' }]],
    ['a daily cap below the cap per order', { max_order_value: 5000, daily_notional_cap: 4000 }, 422, [{ msg: 'daily_notional_cap: must be at least the cap per order' }]],
  ])('refuses %s and leaves the bot off', async (_case, change, status, detail) => {
    const conn = await connected();
    const answer = await authorize(conn.id, { max_order_value: 1000, daily_notional_cap: 5000, confirm: phrase(conn.label), ...change });
    expect(answer.statusCode).toBe(status);
    expect((answer.json() as { detail: unknown }).detail).toMatchObject(detail);
    expect((await list())[0]).toMatchObject({ trade_enabled: false, max_order_value: null });
  });

  it('refuses a view-only account', async () => {
    const conn = await connected({ ...alpacaPaper, provider: 'public_readonly', credentials: { secret: 'pub-secret-0001' } });
    const answer = await authorize(conn.id, { max_order_value: 1000, daily_notional_cap: 5000, confirm: phrase(conn.label) });
    expect(answer.statusCode).toBe(409);
  });

  it('puts a real-money authorisation through a cooling-off, and refuses it while real money is off', async () => {
    app.service.state.brokers.live_trading = true;
    const conn = await connected({ ...alpacaPaper, provider: 'alpaca_live', label: 'Real' });
    const body = { max_order_value: 1000, daily_notional_cap: 5000, confirm: phrase('Real') };

    app.service.state.brokers.live_trading = false;
    const off = await authorize(conn.id, body);
    expect(off.statusCode).toBe(403);
    expect(off.json()).toEqual({ detail: { error: 'live_trading_disabled' } });

    app.service.state.brokers.live_trading = true;
    const answer = (await authorize(conn.id, body)).json() as BrokerConnection;
    expect(answer).toMatchObject({ real_money: true, trade_enabled: true, trading_pending: true });
    expect(Date.parse(answer.trading_active_from ?? '')).toBe(clock.now() + COOLING_OFF_MS);

    clock.advance(COOLING_OFF_MS / 1000);
    token = ((await signIn(app, 'ann@example.com')).json() as Session).access_token;
    expect((await list())[0]).toMatchObject({ trade_enabled: true, trading_pending: false });
  });
});

describe('revoking and disconnecting', () => {
  it('revoking clears the authorisation and its caps; disconnecting removes the connection', async () => {
    const conn = await connected();
    await authorize(conn.id, { max_order_value: 1000, daily_notional_cap: 5000, confirm: phrase(conn.label) });

    const revoked = await call(app, { method: 'POST', url: `/api/v1/brokerages/${conn.id}/revoke-trading`, token });
    expect(revoked.json()).toMatchObject({ trade_enabled: false, trading_pending: false, max_order_value: null, daily_notional_cap: null });

    const removed = await call(app, { method: 'DELETE', url: `/api/v1/brokerages/${conn.id}`, token });
    expect(removed.statusCode).toBe(204);
    expect(await list()).toEqual([]);
    expect((await call(app, { method: 'DELETE', url: `/api/v1/brokerages/${conn.id}`, token })).statusCode).toBe(404);
  });

  it("nobody reaches another person's connection", async () => {
    const conn = await connected();
    const bob = (await session(app, 'bob@example.com')).access_token;
    const tries = [
      { method: 'POST' as const, url: `/api/v1/brokerages/${conn.id}/authorize-trading`, body: { max_order_value: 1, daily_notional_cap: 1, confirm: phrase(conn.label) } },
      { method: 'POST' as const, url: `/api/v1/brokerages/${conn.id}/revoke-trading` },
      { method: 'DELETE' as const, url: `/api/v1/brokerages/${conn.id}` },
    ];
    for (const attempt of tries) {
      expect((await call(app, { ...attempt, token: bob })).statusCode).toBe(404);
    }
    expect(await list(bob)).toEqual([]);
    expect((await list())[0]).toMatchObject({ id: conn.id, trade_enabled: false });
  });
});

describe('the IP allow-list', () => {
  it.each([
    ['GET', '/api/v1/brokerages/catalog', undefined],
    ['GET', '/api/v1/brokerages', undefined],
    ['POST', '/api/v1/brokerages', { provider: 'nonsense' }],
    ['POST', '/api/v1/brokerages/brk-1/authorize-trading', { confirm: 'x' }],
    ['POST', '/api/v1/brokerages/brk-1/revoke-trading', undefined],
    ['DELETE', '/api/v1/brokerages/brk-1', undefined],
    ['GET', '/api/v1/approvals', undefined],
    ['POST', '/api/v1/approvals/apr-1/approve', undefined],
    ['POST', '/api/v1/approvals/apr-1/reject', undefined],
  ] as const)('refuses %s %s from an address outside it, before reading the request', async (method, url, body) => {
    const saved = await call(app, { method: 'PUT', url: '/api/v1/security/ip-allowlist', token, body: { entries: ['203.0.113.7'] }, stepUp: await stepUpGrant(app, token) });
    expect(saved.statusCode).toBe(200);
    const answer = await call(app, { method, url, token, body });
    expect(answer.statusCode).toBe(403);
    expect((answer.json() as { detail: string }).detail).toMatch(/only works from the addresses on its IP allow-list/);
  });
});

describe('the practice account', () => {
  it('is seeded once, authorised with the practice caps, and listed as provider "paper"', async () => {
    const userId = app.service.store.userByEmail('ann@example.com')?.id ?? '';
    const first = seedPracticeConnection(app.service.state, userId, clock.now());
    const again = seedPracticeConnection(app.service.state, userId, clock.now());
    expect(again.id).toBe(first.id);
    const shown = await list();
    expect(shown).toHaveLength(1);
    expect(shown[0]).toMatchObject({ provider: 'paper', status: 'active', real_money: false, can_trade: true, trade_enabled: true, trading_pending: false, max_order_value: 5000, daily_notional_cap: 25000 });
  });
});
