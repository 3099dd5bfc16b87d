import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { APP_ORIGIN } from './server';
import { call, overTheWire, PASSWORD, portOf, testServer, verifiedAccount, type WireRequest } from './testing';

const ANN = 'ann@example.com';
const NEW_PASSWORD = 'a new password only the owner knows';
/** The origin of pages the service was started to allow, as with --origin. */
const PAGES = 'http://127.0.0.1:4173';

let app: FastifyInstance;
let port: number;
/** A reset link mailed to Ann before anyone else came. */
let link: string;

beforeEach(async () => {
  app = await testServer({ allowedOrigins: [PAGES] });
  await verifiedAccount(app, ANN);
  const ann = app.service.store.userByEmail(ANN);
  if (!ann) throw new Error('no account');
  link = app.service.store.mail(ann, 'reset_password', 3600);
  await app.listen({ host: '127.0.0.1', port: 0 });
  port = portOf(app);
});

afterEach(() => app.close());

type Headers = Pick<WireRequest, 'host' | 'origin' | 'version'>;

const send = (request: WireRequest) => overTheWire(port, request);
const own = (): Headers => ({ host: `127.0.0.1:${port}` });
const forgot = (headers: Headers) => send({ ...headers, method: 'POST', path: '/api/v1/auth/password/forgot', body: { email: ANN } });
const outbox = (headers: Headers) => send({ ...headers, path: `/api/v1/dev/outbox?to=${encodeURIComponent(ANN)}` });
const reset = (headers: Headers) => send({ ...headers, method: 'POST', path: '/api/v1/auth/password/reset', body: { token: link, new_password: NEW_PASSWORD } });
const login = (headers: Headers, password: string) =>
  send({ ...headers, method: 'POST', path: '/api/v1/auth/login', body: { email: ANN, password, totp_code: null, device_id: null, device_label: 'Evil' } });

/**
 * Every step of taking Ann's account that changes something: links asked for (more than a minute
 * allows), the one link spent, passwords guessed (more than a minute allows) and the right one
 * tried. The answers, in order.
 */
async function changes(headers: Headers) {
  const answers = [];
  for (let i = 0; i < 6; i += 1) answers.push(await forgot(headers));
  answers.push(await reset(headers));
  for (let i = 0; i < 6; i += 1) answers.push(await login(headers, 'a guessed password'));
  answers.push(await login(headers, PASSWORD));
  return answers;
}

/** Nothing of the account moved, and no allowance was spent: the owner's own requests all go through as before. */
async function expectUntouched(before: string): Promise<void> {
  expect(JSON.stringify(app.service.state.identity)).toBe(before);
  expect(((await outbox(own())).body as { payload: { token: string } }[]).map((mail) => mail.payload.token)).toEqual([link]);
  for (let i = 0; i < 5; i += 1) expect((await forgot(own())).status).toBe(200);
  expect((await login(own(), PASSWORD)).status).toBe(200);
}

describe('the names it answers to', () => {
  it.each([['127.0.0.1'], ['localhost'], ['[::1]'], ['LocalHost']])('a request addressed to %s and its port is served', async (name) => {
    const headers = { host: `${name}:${port}` };
    expect(await forgot(headers)).toEqual({ status: 200, body: { detail: 'If that address has an account, a reset link is on its way.' } });
    expect((await outbox(headers)).status).toBe(200);
  });

  const REFUSED: { name: string; headers: () => Headers }[] = [
    { name: 'a name rebound to this machine, sent with its page origin', headers: () => ({ host: `evil.example:${port}`, origin: `http://evil.example:${port}` }) },
    { name: 'a name rebound to this machine, sent by a tool', headers: () => ({ host: `evil.example:${port}` }) },
    { name: 'a name under localhost', headers: () => ({ host: `app.localhost:${port}` }) },
    { name: 'a name that begins with a loopback one', headers: () => ({ host: `127.0.0.1.nip.io:${port}` }) },
    { name: 'the any-address', headers: () => ({ host: `0.0.0.0:${port}` }) },
    { name: 'localhost with a trailing dot', headers: () => ({ host: `localhost.:${port}` }) },
    { name: 'its name on another port', headers: () => ({ host: `localhost:${port + 1}` }) },
    { name: 'its name with no port, which is port 80', headers: () => ({ host: '127.0.0.1' }) },
    { name: 'no Host at all', headers: () => ({ host: null }) },
    { name: 'no Host at all, in HTTP/1.0', headers: () => ({ host: null, version: '1.0' }) },
  ];

  it.each(REFUSED)('$name: refused before anything runs, and nothing changes', async ({ headers }) => {
    const before = JSON.stringify(app.service.state.identity);
    const refusal = {
      status: 421,
      body: { detail: `This service answers only requests addressed to 127.0.0.1:${port}, localhost:${port} or [::1]:${port}.` },
    };
    expect(await outbox(headers())).toEqual(refusal);
    for (const answer of await changes(headers())) expect(answer).toEqual(refusal);
    expect(await send({ ...headers(), path: '/api/v1/nowhere' })).toEqual(refusal);
    await expectUntouched(before);
  });

  it('a request made in-process must still name the service', async () => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/auth/password/forgot', body: { email: ANN }, headers: { host: 'evil.example' } });
    expect(answer.statusCode).toBe(421);
    expect((await call(app, { url: '/api/v1/health', headers: { host: 'localhost:8000' } })).statusCode).toBe(200);
  });
});

describe('the origins that may change anything', () => {
  it.each([
    ['the application', APP_ORIGIN],
    ['pages it was started to allow', PAGES],
    ['no origin: a tool or a script on this machine', undefined],
  ])('%s: a reset goes through and the new password signs in', async (_who, origin) => {
    const headers = { ...own(), origin };
    expect((await forgot(headers)).status).toBe(200);
    expect(await reset(headers)).toEqual({ status: 200, body: { detail: 'Password updated. You can sign in now.' } });
    expect((await login(headers, NEW_PASSWORD)).status).toBe(200);
  });

  it.each([
    ['a web page elsewhere', 'http://evil.example'],
    ['a sandboxed or local file page', 'null'],
    ['an empty origin', ''],
    ['the allowed pages on another port', 'http://127.0.0.1:4174'],
    ['the allowed pages under another name', 'http://localhost:4173'],
  ])('%s: refused before anything runs, and nothing changes', async (_who, origin) => {
    const before = JSON.stringify(app.service.state.identity);
    for (const answer of await changes({ ...own(), origin })) {
      expect(answer).toEqual({
        status: 403,
        body: { detail: `This service takes changes only from the Morlesk application and the origins it was started with, and ${origin} is not one of them.` },
      });
    }
    // A read is answered: the browser does not let that page see it.
    expect((await outbox({ ...own(), origin })).status).toBe(200);
    await expectUntouched(before);
  });
});
