import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrokerConnection, Session, Strategy } from '../../contract';
import { DEMO_EMAIL, ensureDemoAccounts, OPERATOR_EMAIL, type DemoSeeder } from './demo';
import { guardedRoutes } from './guards';
import { buildServer } from './server';
import { createState, type ServiceState } from './state';
import { call, manualClock, signIn } from './testing';

let dir = '';
let file = '';
let seeded: string[] = [];
const seeder: DemoSeeder = (_app, user) => {
  seeded.push(user.email);
};

beforeEach(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'demo-'));
  file = path.join(dir, 'demo-accounts.json');
  seeded = [];
});

afterEach(() => rm(dir, { recursive: true, force: true }));

/** One start of the service over a state, as after a restart. */
async function start(state: ServiceState) {
  const app = await buildServer({ state });
  const accounts = await ensureDemoAccounts(app, file, [seeder]);
  return { app, accounts };
}

async function signsIn(app: FastifyInstance, email: string, password: string): Promise<boolean> {
  return (await signIn(app, email, { password })).statusCode === 200;
}

describe('demo accounts', () => {
  it('are made once: a demo account seeded by the features, and an operator', async () => {
    const state = createState();
    const first = await start(state);
    expect(seeded).toEqual([DEMO_EMAIL]);
    expect(await signsIn(first.app, DEMO_EMAIL, first.accounts.demo.password)).toBe(true);
    expect(await signsIn(first.app, OPERATOR_EMAIL, first.accounts.operator.password)).toBe(true);
    expect(first.app.service.store.userByEmail(OPERATOR_EMAIL)?.isAdmin).toBe(true);
    expect(first.app.service.store.userByEmail(DEMO_EMAIL)?.isAdmin).toBe(false);
    expect(first.accounts.demo.password).not.toBe(first.accounts.operator.password);
    await first.app.close();

    const again = await start(state);
    expect(again.accounts).toEqual(first.accounts);
    expect(seeded).toEqual([DEMO_EMAIL]);
    await again.app.close();
  });

  it('keep their passwords in a file only the user can read', async () => {
    const { app, accounts } = await start(createState());
    expect((await stat(file)).mode & 0o777).toBe(0o600);
    const kept = await readFile(file, 'utf8');
    expect(kept).toContain(accounts.demo.password);
    expect(kept).toContain(accounts.operator.password);
    await app.close();
  });

  it('get new passwords when the file is lost, without being seeded again', async () => {
    const state = createState();
    const first = await start(state);
    const { store } = first.app.service;
    const link = store.mail(store.userByEmail(DEMO_EMAIL)!, 'reset_password', 3600);
    await first.app.close();
    await rm(file);
    const second = await start(state);
    expect(second.accounts.demo.password).not.toBe(first.accounts.demo.password);
    expect(await signsIn(second.app, DEMO_EMAIL, second.accounts.demo.password)).toBe(true);
    expect(await signsIn(second.app, DEMO_EMAIL, first.accounts.demo.password)).toBe(false);
    // A link sent to replace the old password does not replace the new one.
    const reset = await call(second.app, { method: 'POST', url: '/api/v1/auth/password/reset', body: { token: link, new_password: 'chosen by whoever held the link' } });
    expect(reset.statusCode).toBe(400);
    expect(await signsIn(second.app, DEMO_EMAIL, second.accounts.demo.password)).toBe(true);
    expect(seeded).toEqual([DEMO_EMAIL]);
    await second.app.close();
  });

  it('are made and seeded again when the state is lost', async () => {
    await (await start(createState())).app.close();
    const second = await start(createState());
    expect(seeded).toEqual([DEMO_EMAIL, DEMO_EMAIL]);
    expect(await signsIn(second.app, DEMO_EMAIL, second.accounts.demo.password)).toBe(true);
    await second.app.close();
  });

  it('say so when the password was changed in the application, rather than show one that fails', async () => {
    const state = createState();
    const first = await start(state);
    const demo = first.app.service.store.userByEmail(DEMO_EMAIL);
    if (demo) demo.passwordHash = first.app.service.store.userByEmail(OPERATOR_EMAIL)?.passwordHash ?? '';
    await first.app.close();
    const second = await start(state);
    expect(second.accounts.demo.passwordKept).toBe(false);
    expect(second.accounts.operator.passwordKept).toBe(true);
    await second.app.close();
  });
});

describe('what the demo accounts show', () => {
  /** Queries a read needs; every other read is asked without one. */
  const QUERIES: Record<string, string> = {
    '/api/v1/market/quotes': '?symbols=AAPL,MSFT,BRK.B',
    '/api/v1/quant/correlation': '?symbols=AAPL,MSFT,JPM',
    '/api/v1/dev/outbox': `?to=${DEMO_EMAIL}`,
  };

  // Every answer is read through its record as the pages read it (testSetup.ts): a month and a
  // half of the demo's trading is a history no feature's own test builds.
  it('every read of the pages answers what its record allows, after the demo history', async () => {
    const app = await buildServer({ state: createState(), dev: true, now: manualClock().now });
    const { demo, operator } = await ensureDemoAccounts(app, file);
    const tokenOf = async (account: { email: string; password: string }) =>
      ((await signIn(app, account.email, { password: account.password })).json() as Session).access_token;
    const asDemo = await tokenOf(demo);
    const asOperator = await tokenOf(operator);
    const strategies = (await call(app, { url: '/api/v1/strategies', token: asDemo })).json() as Strategy[];
    const connections = (await call(app, { url: '/api/v1/brokerages', token: asDemo })).json() as BrokerConnection[];
    const ids: Record<string, string> = {
      '/api/v1/strategies/:id/readiness': String(strategies[0]?.id),
      '/api/v1/portfolio/connections/:id': String(connections[0]?.id),
    };

    const reads = guardedRoutes(app).filter((route) => route.method === 'GET' && !route.url.endsWith('*'));
    const answered: string[] = [];
    for (const { url, guard } of reads) {
      const path = url.replace(':id', ids[url] ?? '').replace(/:(symbol|ticker)/, 'AAPL') + (QUERIES[url] ?? '');
      const answer = await call(app, { url: path, token: guard === 'operator' ? asOperator : asDemo });
      answered.push(`${url}: ${answer.statusCode}`);
    }
    expect(answered).toEqual(reads.map(({ url }) => `${url}: 200`));
    await app.close();
  });
});
