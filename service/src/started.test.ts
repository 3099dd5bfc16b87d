// The stand-in as scripts/run starts it, in a process of its own with the development aids and its
// printed accounts, tried as a web page and as the programs on this machine would try it.
import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { APP_ORIGIN } from './server';
import { overTheWire, type WireRequest } from './testing';

const GIVEN_ORIGIN = 'http://127.0.0.1:4173';
const ENV_ORIGINS = ['http://127.0.0.1:4174', 'http://localhost:4175'];
const DEV_SERVER_ORIGINS = ['http://localhost:5173', 'http://127.0.0.1:5173'];

let service: ChildProcess | undefined;
let data = '';
let port = 0;
const printed = { demo: '', operator: '', password: '' };

async function freePort(): Promise<number> {
  const probe = createServer().listen(0, '127.0.0.1');
  await once(probe, 'listening');
  const address = probe.address();
  probe.close();
  if (address === null || typeof address === 'string') throw new Error('no port');
  return address.port;
}

/** Runs until the service has printed its accounts; fails with what it said if it stops first. */
async function start(): Promise<void> {
  data = await mkdtemp(path.join(tmpdir(), 'stand-in-'));
  port = await freePort();
  const child = spawn(process.execPath, ['--import', 'tsx', 'service/src/main.ts', '--dev', '--port', String(port), '--origin', GIVEN_ORIGIN], {
    env: { ...process.env, XDG_DATA_HOME: data, MORLESK_ALLOWED_ORIGINS: ENV_ORIGINS.join(', '), QUIL_MASTER_KEYS: '', MORLESK_SERVICE_PORT: '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  service = child;
  let said = '';
  await new Promise<void>((resolve, reject) => {
    const read = (chunk: Buffer) => {
      said += chunk.toString('utf8');
      const demo = /^Demo account: (\S+) {2}password: (\S+)$/m.exec(said);
      const operator = /^Operator account: (\S+) /m.exec(said);
      if (demo?.[1] && demo[2] && operator?.[1]) {
        Object.assign(printed, { demo: demo[1], password: demo[2], operator: operator[1] });
        resolve();
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.once('exit', (code) => reject(new Error(`the service stopped (${String(code)}): ${said}`)));
  });
}

beforeAll(start, 60_000);

afterAll(async () => {
  if (service && service.exitCode === null) {
    service.kill('SIGTERM');
    await once(service, 'exit');
  }
  if (data) await rm(data, { recursive: true, force: true });
});

const send = (request: WireRequest) => overTheWire(port, request);
const forgot = (email: string, headers: Pick<WireRequest, 'host' | 'origin'>) =>
  send({ ...headers, method: 'POST', path: '/api/v1/auth/password/forgot', body: { email } });
const outbox = (email: string, host: string) => send({ host, path: `/api/v1/dev/outbox?to=${encodeURIComponent(email)}` });

describe('the stand-in scripts/run starts', () => {
  it('gives a page rebound to this machine neither printed account', async () => {
    const rebound = { host: `evil.example:${port}`, origin: `http://evil.example:${port}` };
    const misdirected = {
      status: 421,
      body: { detail: `This service answers only requests addressed to 127.0.0.1:${port}, localhost:${port} or [::1]:${port}.` },
    };
    for (const email of [printed.demo, printed.operator]) {
      expect(await forgot(email, rebound)).toEqual(misdirected);
      expect(await send({ ...rebound, path: `/api/v1/dev/outbox?to=${encodeURIComponent(email)}` })).toEqual(misdirected);
      // No link went out: a tool on this machine reads an empty outbox.
      expect(await outbox(email, `127.0.0.1:${port}`)).toEqual({ status: 200, body: [] });
    }
    const login = { email: printed.demo, password: printed.password, totp_code: null, device_id: null, device_label: 'Evil' };
    expect(await send({ ...rebound, method: 'POST', path: '/api/v1/auth/login', body: login })).toEqual(misdirected);
    expect((await send({ host: `localhost:${port}`, origin: APP_ORIGIN, method: 'POST', path: '/api/v1/auth/login', body: login })).status).toBe(200);
  });

  it.each(['127.0.0.1', 'localhost', '[::1]'])('answers on its loopback name %s with its port', async (name) => {
    expect(await send({ host: `${name}:${port}`, path: '/api/v1/health' })).toEqual({ status: 200, body: { status: 'ok', version: '1.0.0' } });
  });

  it.each([
    ['the application', APP_ORIGIN],
    ['the origin given with --origin', GIVEN_ORIGIN],
    ['the first origin of the environment', ENV_ORIGINS[0]],
    ['the second origin of the environment', ENV_ORIGINS[1]],
    ['the page dev server on localhost', DEV_SERVER_ORIGINS[0]],
    ['the page dev server on 127.0.0.1', DEV_SERVER_ORIGINS[1]],
  ])('takes a change from %s', async (who, origin) => {
    const answer = await forgot(`${who.replace(/\W+/g, '-')}@example.com`, { host: `127.0.0.1:${port}`, origin });
    expect(answer).toEqual({ status: 200, body: { detail: 'If that address has an account, a reset link is on its way.' } });
  });

  it.each(['http://localhost:5174', 'https://evil.example'])('refuses a change from %s', async (origin) => {
    const answer = await forgot(printed.demo, { host: `127.0.0.1:${port}`, origin });
    expect(answer.status).toBe(403);
    expect(await outbox(printed.demo, `127.0.0.1:${port}`)).toEqual({ status: 200, body: [] });
  });
});
