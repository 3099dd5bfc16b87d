// Helpers for the service's own tests and the end-to-end set-up: servers with the test aids
// handed in, accounts and grants made through the public calls.
import { connect } from 'node:net';
import type { FastifyInstance, LightMyRequestResponse } from 'fastify';
import type { CreateStrategyRequest, DevOutboxMail, MfaEnrollAnswer, Session, StepUpAnswer } from '../../contract';
import { buildServer, type ServerOptions } from './server';

export const PASSWORD = 'correct horse battery staple';

export interface Call {
  method?: 'GET' | 'POST' | 'PUT' | 'DELETE' | 'OPTIONS';
  url: string;
  body?: unknown;
  token?: string;
  stepUp?: string;
  headers?: Record<string, string>;
  /** The caller's address; 127.0.0.1 unless given. */
  ip?: string;
}

export function call(app: FastifyInstance, { method = 'GET', url, body, token, stepUp, headers = {}, ip }: Call): Promise<LightMyRequestResponse> {
  const all: Record<string, string> = { 'content-type': 'application/json', ...headers };
  if (token) all.authorization = `Bearer ${token}`;
  if (stepUp) all['x-step-up'] = stepUp;
  return app.inject({ method, url, headers: all, payload: body === undefined ? undefined : JSON.stringify(body), remoteAddress: ip });
}

export interface WireRequest {
  method?: string;
  path: string;
  /** The Host header as sent; null sends none. */
  host: string | null;
  origin?: string;
  body?: unknown;
  /** HTTP/1.0 lets a request go without a Host at all. */
  version?: '1.0' | '1.1';
}

export interface WireAnswer {
  status: number;
  body: unknown;
}

/**
 * A request over a real connection to a listening service on 127.0.0.1, written byte for byte as
 * given: whatever Host and Origin a browser tricked by a page, or any other program, could send.
 */
export function overTheWire(port: number, { method = 'GET', path, host, origin, body, version = '1.1' }: WireRequest): Promise<WireAnswer> {
  const payload = body === undefined ? '' : JSON.stringify(body);
  const lines = [`${method} ${path} HTTP/${version}`];
  if (host !== null) lines.push(`Host: ${host}`);
  if (origin !== undefined) lines.push(`Origin: ${origin}`);
  if (body !== undefined) lines.push('Content-Type: application/json', `Content-Length: ${Buffer.byteLength(payload)}`);
  lines.push('Connection: close', '', payload);
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    const socket = connect(port, '127.0.0.1', () => socket.write(lines.join('\r\n')));
    socket.on('data', (chunk: Buffer) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      const split = text.indexOf('\r\n\r\n');
      const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(text)?.[1]);
      if (split < 0 || !Number.isInteger(status)) {
        reject(new Error(`not an HTTP answer: ${JSON.stringify(text.slice(0, 200))}`));
        return;
      }
      const rest = text.slice(split + 4);
      try {
        resolve({ status, body: rest === '' ? null : (JSON.parse(rest) as unknown) });
      } catch {
        reject(new Error(`an answer that is not JSON: ${JSON.stringify(rest.slice(0, 200))}`));
      }
    });
  });
}

/** The port a service listens on. */
export function portOf(app: FastifyInstance): number {
  const address = app.server.address();
  if (address === null || typeof address === 'string') throw new Error('the service is not listening on a port');
  return address.port;
}

/** Registers and verifies an account through the outbox. */
export async function verifiedAccount(app: FastifyInstance, email: string, password = PASSWORD): Promise<void> {
  const registered = await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email, password, accepted_terms: '2026-11-15' } });
  if (registered.statusCode !== 201) throw new Error(`register: ${registered.body}`);
  const outbox = await call(app, { url: `/api/v1/dev/outbox?to=${encodeURIComponent(email)}` });
  const mail = (outbox.json() as DevOutboxMail[]).find((m) => m.template === 'verify_email');
  const verified = await call(app, { method: 'POST', url: '/api/v1/auth/verify-email', body: { token: mail?.payload.token } });
  if (verified.statusCode !== 200) throw new Error(`verify: ${verified.body}`);
}

export async function signIn(
  app: FastifyInstance,
  email: string,
  extra: { password?: string; totp_code?: string | null; device_id?: string | null; ip?: string } = {},
): Promise<LightMyRequestResponse> {
  return call(app, {
    method: 'POST',
    url: '/api/v1/auth/login',
    ip: extra.ip,
    body: { email, password: extra.password ?? PASSWORD, totp_code: extra.totp_code ?? null, device_id: extra.device_id ?? null, device_label: 'Morlesk desktop' },
  });
}

export async function session(app: FastifyInstance, email: string): Promise<Session> {
  await verifiedAccount(app, email);
  const answer = await signIn(app, email);
  if (answer.statusCode !== 200) throw new Error(`login: ${answer.body}`);
  return answer.json() as Session;
}

/** A signed-in account made an operator through the test-mode aid; its access token. */
export async function operatorSession(app: FastifyInstance, email: string): Promise<string> {
  const { access_token } = await session(app, email);
  makeOperator(app, email);
  return access_token;
}

/**
 * A fresh confirmation grant for a signed-in account with no second factor: by its password, or
 * by the Google credential given for an account that signs in with Google.
 */
export async function stepUpGrant(app: FastifyInstance, token: string, googleCredential: string | null = null): Promise<string> {
  const body = { password: googleCredential ? '' : PASSWORD, totp_code: null, google_credential: googleCredential };
  const answer = await call(app, { method: 'POST', url: '/api/v1/auth/step-up', token, body });
  if (answer.statusCode !== 200) throw new Error(`step-up: ${answer.body}`);
  return (answer.json() as StepUpAnswer).step_up_token;
}

/** Starts two-factor enrolment after a fresh confirmation, as the security centre does; the key handed out. */
export async function enrolmentKey(app: FastifyInstance, token: string, googleCredential: string | null = null): Promise<string> {
  const answer = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/enroll', token, stepUp: await stepUpGrant(app, token, googleCredential) });
  if (answer.statusCode !== 200) throw new Error(`enroll: ${answer.body}`);
  return (answer.json() as MfaEnrollAnswer).secret;
}

/** A clock the test moves by hand. */
export function manualClock(start = Date.parse('2026-03-04T15:00:00Z')) {
  let now = start;
  return {
    now: () => now,
    advance(seconds: number) {
      now += seconds * 1000;
    },
  };
}

export type ManualClock = ReturnType<typeof manualClock>;

/**
 * Where the end-to-end runs' clock starts: a Wednesday at 10:30 in New York, inside the session
 * and the default trading window for the whole run, so the market, the bot's buys and their
 * approvals do not depend on the day the tests run.
 */
export const E2E_START = Date.parse('2026-03-04T15:30:00Z');

/** A clock `offsetMs` ahead of the real one: set to a fixed moment, it then runs with real time, so tokens and codes still age. */
export function runningClock(offsetMs: number): () => number {
  return () => Date.now() + offsetMs;
}

/** The client identifier the made-up Google verifier stands for. */
export const TEST_GOOGLE_CLIENT_ID = 'morlesk-test.apps.googleusercontent.com';
const TEST_CREDENTIAL = /^test-google:([^:\s]+@[^:\s]+\.[^:\s]+):([\w-]{1,64})$/;

/**
 * A made-up Google: it "proves" any credential of the form "test-google:<email>:<subject>",
 * which the end-to-end tests' stand-in of Google's client hands out. Only ever handed to a
 * server in-process by tests; nothing a person starts accepts it.
 */
export const testGoogle: NonNullable<ServerOptions['google']> = {
  clientId: TEST_GOOGLE_CLIENT_ID,
  verify(credential) {
    const match = TEST_CREDENTIAL.exec(credential);
    return match?.[1] && match[2] ? { email: match[1], subject: match[2] } : null;
  },
};

/** A server with the development aids, the made-up Google, a bot the test plays, and its answers checked. */
export function testServer(options: ServerOptions = {}): Promise<FastifyInstance> {
  return buildServer({ dev: true, google: testGoogle, ...options, testing: { playTelegramBot: true, checkAnswers: true, ...options.testing } });
}

/** A test server on a clock of its own that the test moves by hand. */
export async function clockedServer(options: ServerOptions = {}): Promise<{ app: FastifyInstance; clock: ManualClock }> {
  const clock = manualClock();
  const app = await testServer({ now: clock.now, ...options });
  return { app, clock };
}

/** A test server on a clock of its own with Ann signed in, and her access token. */
export async function signedInServer(options: ServerOptions = {}): Promise<{ app: FastifyInstance; clock: ManualClock; token: string }> {
  const { app, clock } = await clockedServer(options);
  return { app, clock, token: (await session(app, 'ann@example.com')).access_token };
}

/** Accounts the end-to-end set-up makes at this domain are operators (see ServerOptions.testing). */
export const TEST_OPERATOR_DOMAIN = 'operators.example.com';

export const isTestOperatorAddress = (email: string) => email.endsWith(`@${TEST_OPERATOR_DOMAIN}`);

/** Makes an existing account an operator, in-process: no call of the service does that. */
export function makeOperator(app: FastifyInstance, email: string): void {
  const user = app.service.store.userByEmail(email);
  if (!user) throw new Error(`no account ${email}`);
  user.isAdmin = true;
}

/** A strategy of the house kind on five large stocks, asking before each trade, on no connection. */
export const STRATEGY_DRAFT: CreateStrategyRequest = {
  kind: 'morlesk_core',
  symbols: ['AAPL', 'MSFT', 'NVDA', 'JPM', 'COST'],
  params: { risk_per_trade_pct: 1, park_idle: 1, market_filter: 0 },
  allocation_pct: 20,
  connection_id: null,
  approval: 'ask',
};

/**
 * Gives a strategy of an account a passing backtest of its current version (or a failing one,
 * with `reasons`), whatever the made-up prices of the day would say: for tests of what comes after.
 */
export function settleBacktest(app: FastifyInstance, email: string, id: string | number, reasons: string[] = []): void {
  const user = app.service.store.userByEmail(email);
  const s = app.service.state.strategies.strategies[user?.id ?? '']?.find((x) => x.id === id);
  if (!s) throw new Error(`no strategy ${String(id)} of ${email}`);
  s.last_backtest = {
    summary: { window: 'Out of sample', trades: 30, total_return: 0.1, max_drawdown: 0.05, sharpe: 1.2, psr: 0.9, buy_and_hold_return: 0.08 },
    gate: { passed: reasons.length === 0, reasons },
    version: s.version,
    ran: 0,
  };
}
