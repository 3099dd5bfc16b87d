import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Device, IpAllowList, SecurityPosture, Session } from '../../../contract';
import { call, clockedServer, enrolmentKey, session, signIn, stepUpGrant, type ManualClock } from '../testing';
import { totpCode } from '../totp';
import { isAddressOrRange } from '../addresses';

let app: FastifyInstance;
let clock: ManualClock;

beforeEach(async () => {
  ({ app, clock } = await clockedServer());
});

afterEach(() => app.close());

const posture = async (token: string) => (await call(app, { url: '/api/v1/security/posture', token })).json() as SecurityPosture;

describe('devices', () => {
  it('lists the signed-in devices, marks the caller, and signs another one out', async () => {
    const first = await session(app, 'ann@example.com');
    clock.advance(60);
    const second = (await signIn(app, 'ann@example.com')).json() as Session;

    const listed = (await call(app, { url: '/api/v1/devices', token: second.access_token })).json() as Device[];
    expect(listed.map((d) => [d.id, d.current])).toEqual([
      [second.device_id, true],
      [first.device_id, false],
    ]);
    expect(listed[0]?.label).toBe('Morlesk desktop');
    expect(listed[0]?.last_seen).toBe(new Date(clock.now()).toISOString());

    const out = await call(app, { method: 'DELETE', url: `/api/v1/devices/${encodeURIComponent(first.device_id)}`, token: second.access_token });
    expect(out.statusCode).toBe(204);
    expect((await call(app, { url: '/api/v1/me', token: first.access_token })).statusCode).toBe(401);
    const refreshed = await call(app, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: first.refresh_token } });
    expect(refreshed.statusCode).toBe(401);
    const after = (await call(app, { url: '/api/v1/devices', token: second.access_token })).json() as Device[];
    expect(after.map((d) => d.id)).toEqual([second.device_id]);
    expect((await posture(second.access_token)).recent[0]?.action).toBe('auth.device_signed_out');
  });

  it("another account's device cannot be signed out", async () => {
    const ann = await session(app, 'ann@example.com');
    const bob = await session(app, 'bob@example.com');
    const answer = await call(app, { method: 'DELETE', url: `/api/v1/devices/${ann.device_id}`, token: bob.access_token });
    expect(answer.statusCode).toBe(404);
    expect((await call(app, { url: '/api/v1/me', token: ann.access_token })).statusCode).toBe(200);
  });

  it('a device whose sessions all ended is not listed', async () => {
    const first = await session(app, 'ann@example.com');
    const second = (await signIn(app, 'ann@example.com')).json() as Session;
    await call(app, { method: 'POST', url: '/api/v1/auth/logout', body: { refresh_token: first.refresh_token } });
    const listed = (await call(app, { url: '/api/v1/devices', token: second.access_token })).json() as Device[];
    expect(listed.map((d) => d.id)).toEqual([second.device_id]);
  });
});

describe('security posture', () => {
  it('scores the checklist, and rises when two-factor authentication is on', async () => {
    const ann = await session(app, 'ann@example.com');
    const before = await posture(ann.access_token);
    expect(before.kill_switch).toBe(false);
    expect(before.items.find((i) => i.id === 'mfa')?.status).toBe('warn');
    expect(before.not_built.length).toBeGreaterThan(0);

    const secret = await enrolmentKey(app, ann.access_token);
    await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: ann.access_token, body: { code: totpCode(secret, clock.now()) } });
    const after = await posture(ann.access_token);
    expect(after.items.find((i) => i.id === 'mfa')?.status).toBe('ok');
    expect(after.score).toBe(before.score + 40);
  });

  it('reports the kill switch and the events of this account only', async () => {
    const ann = await session(app, 'ann@example.com');
    const bob = await session(app, 'bob@example.com');
    await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token: ann.access_token });
    const annPosture = await posture(ann.access_token);
    expect(annPosture.kill_switch).toBe(true);
    expect(annPosture.recent).toEqual([{ ts: new Date(clock.now()).toISOString(), action: 'risk.kill_switch_on', ip: '127.0.0.1' }]);
    const bobPosture = await posture(bob.access_token);
    expect(bobPosture.kill_switch).toBe(false);
    expect(bobPosture.recent).toEqual([]);
  });
});

describe('IP allow-list', () => {
  it('reports the caller address and starts empty', async () => {
    const ann = await session(app, 'ann@example.com');
    const answer = (await call(app, { url: '/api/v1/security/ip-allowlist', token: ann.access_token })).json() as IpAllowList;
    expect(answer).toEqual({ entries: [], your_ip: '127.0.0.1' });
  });

  it.each([
    ['saving', 'PUT', { entries: ['203.0.113.7'] }],
    ['removing', 'DELETE', undefined],
  ] as const)('%s needs a fresh confirmation', async (_case, method, body) => {
    const ann = await session(app, 'ann@example.com');
    const refused = await call(app, { method, url: '/api/v1/security/ip-allowlist', token: ann.access_token, body });
    expect(refused.statusCode).toBe(403);
    expect(refused.json()).toEqual({ detail: { error: 'step_up_required' } });
    const confirmed = await call(app, { method, url: '/api/v1/security/ip-allowlist', token: ann.access_token, body, stepUp: await stepUpGrant(app, ann.access_token) });
    expect(confirmed.statusCode).toBe(method === 'PUT' ? 200 : 204);
  });

  it('stores valid entries once each, and lists every bad one in a refusal', async () => {
    const ann = await session(app, 'ann@example.com');
    const grant = await stepUpGrant(app, ann.access_token);
    const saved = await call(app, {
      method: 'PUT',
      url: '/api/v1/security/ip-allowlist',
      token: ann.access_token,
      stepUp: grant,
      body: { entries: ['203.0.113.7', '198.51.100.0/24', '2001:db8::/32', '203.0.113.7'] },
    });
    expect((saved.json() as IpAllowList).entries).toEqual(['203.0.113.7', '198.51.100.0/24', '2001:db8::/32']);

    const refused = await call(app, {
      method: 'PUT',
      url: '/api/v1/security/ip-allowlist',
      token: ann.access_token,
      stepUp: grant,
      body: { entries: ['10.0.0.1', 'example.com', '10.0.0.0/33'] },
    });
    expect(refused.statusCode).toBe(422);
    expect((refused.json() as { detail: { msg: string }[] }).detail.map((i) => i.msg)).toEqual([
      'entries: "example.com" is not an IP address or range',
      'entries: "10.0.0.0/33" is not an IP address or range',
    ]);
    const kept = (await call(app, { url: '/api/v1/security/ip-allowlist', token: ann.access_token })).json() as IpAllowList;
    expect(kept.entries).toEqual(['203.0.113.7', '198.51.100.0/24', '2001:db8::/32']);
  });

  it.each([
    ['203.0.113.7', true],
    ['203.0.113.0/24', true],
    ['2001:db8::1', true],
    ['2001:db8::/128', true],
    ['203.0.113.0/33', false],
    ['203.0.113.0/', false],
    ['203.0.113.0/24/1', false],
    ['203.0.113', false],
    ['', false],
  ])('%j is an address or range: %s', (entry, expected) => {
    expect(isAddressOrRange(entry)).toBe(expected);
  });
});
