import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { Session } from '../../../contract';
import { buildServer, type ServerOptions } from '../server';
import { call, clockedServer, enrolmentKey, PASSWORD, session, signIn, TEST_GOOGLE_CLIENT_ID, type ManualClock } from '../testing';
import { totpCode } from '../totp';

let app: FastifyInstance;
let clock: ManualClock;

beforeEach(async () => {
  ({ app, clock } = await clockedServer());
});

afterEach(() => app.close());

// Password hashing is deliberately slow; a busy machine running every suite at once needs the room.
const SLOW = { timeout: 20_000 };

function googleLogin(target: FastifyInstance, credential: string, totp_code: string | null = null) {
  return call(target, {
    method: 'POST',
    url: '/api/v1/auth/google',
    body: { credential, totp_code, device_id: null, device_label: 'Morlesk desktop' },
  });
}

function stepUp(token: string, body: { password: string; totp_code?: string | null; google_credential?: string | null }) {
  return call(app, {
    method: 'POST',
    url: '/api/v1/auth/step-up',
    token,
    body: { totp_code: null, google_credential: null, ...body },
  });
}

async function googleSession(email = 'gia@example.com', subject = 'sub-1'): Promise<Session> {
  const answer = await googleLogin(app, `test-google:${email}:${subject}`);
  expect(answer.statusCode).toBe(200);
  return answer.json() as Session;
}

async function turnOnTwoFactor(token: string, credential = 'test-google:gia@example.com:sub-1'): Promise<string> {
  const secret = await enrolmentKey(app, token, credential);
  const confirmed = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token, body: { code: totpCode(secret, clock.now()) } });
  expect(confirmed.statusCode).toBe(200);
  // The code just used counts once; what follows uses the next one.
  clock.advance(30);
  return secret;
}

describe('without a Google verifier', SLOW, () => {
  it.each<ServerOptions>([{}, { dev: true }])('Google sign-in is off and a credential is refused in words (%j)', async (options) => {
    const plain = await buildServer(options);
    try {
      expect((await call(plain, { url: '/api/v1/auth/google/config' })).json()).toEqual({ enabled: false, client_id: null });
      const answer = await googleLogin(plain, 'test-google:gia@example.com:sub-1');
      expect(answer.statusCode).toBe(400);
      expect(answer.json()).toEqual({ detail: 'Google sign-in is not set up on this server.' });
    } finally {
      await plain.close();
    }
  });
});

describe('Google sign-in with the made-up verifier', SLOW, () => {
  it('offers Google sign-in with the test client identifier', async () => {
    const answer = await call(app, { url: '/api/v1/auth/google/config' });
    expect(answer.json()).toEqual({ enabled: true, client_id: TEST_GOOGLE_CLIENT_ID });
  });

  it('a first credential makes a verified account without a password', async () => {
    const { access_token } = await googleSession('Gia@Example.com');
    const me = await call(app, { url: '/api/v1/me', token: access_token });
    expect(me.json()).toMatchObject({ email: 'gia@example.com', google_only: true, mfa_enabled: false });
    // No password signs in to it, the empty one included.
    expect((await signIn(app, 'gia@example.com', { password: '' })).statusCode).toBe(401);
  });

  it.each(['', 'made-up', 'test-google:gia@example.com', 'test-google:not-an-address:sub-1', 'test-google:gia@example.com:sub 1'])(
    'refuses the credential %j',
    async (credential) => {
      const answer = await googleLogin(app, credential);
      expect([401, 422]).toContain(answer.statusCode);
    },
  );

  it('signs in to an existing password account, which keeps its password', async () => {
    await session(app, 'ann@example.com');
    const { access_token } = await googleSession('ann@example.com', 'ann-sub');
    expect((await call(app, { url: '/api/v1/me', token: access_token })).json()).toMatchObject({ google_only: false });
    expect((await signIn(app, 'ann@example.com', { password: PASSWORD })).statusCode).toBe(200);
    // The address is now tied to that Google account.
    expect((await googleLogin(app, 'test-google:ann@example.com:someone-else')).statusCode).toBe(401);
  });

  it('never takes over a password account whose address was not verified', async () => {
    // Someone registers the address first, with a password of their own, and never verifies it.
    const registered = await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'gia@example.com', password: PASSWORD, accepted_terms: 'x' } });
    expect(registered.statusCode).toBe(201);
    const answer = await googleLogin(app, 'test-google:gia@example.com:sub-1');
    expect(answer.statusCode).toBe(409);
    expect(typeof (answer.json() as { detail: unknown }).detail).toBe('string');
    // Neither side gained the other: the squatter still cannot sign in, and no Google session was made.
    expect((await signIn(app, 'gia@example.com')).statusCode).toBe(403);
    expect(app.service.store.userByEmail('gia@example.com')).toMatchObject({ verified: false });
    expect(app.service.store.userByEmail('gia@example.com')?.googleSubject).toBeUndefined();
  });

  it('asks for the code when two-factor is on, and signs in with the right one', async () => {
    const { access_token } = await googleSession();
    const secret = await turnOnTwoFactor(access_token);
    const credential = 'test-google:gia@example.com:sub-1';
    const missing = await googleLogin(app, credential);
    expect(missing.statusCode).toBe(403);
    expect(missing.json()).toEqual({ detail: { error: 'mfa_required' } });
    const code = totpCode(secret, clock.now());
    expect((await googleLogin(app, credential, code === '123456' ? '654321' : '123456')).statusCode).toBe(400);
    expect((await googleLogin(app, credential, code)).statusCode).toBe(200);
  });
});

describe('step-up with a Google credential', SLOW, () => {
  it('a Google-only account confirms with a fresh credential and an empty password', async () => {
    const { access_token } = await googleSession();
    const answer = await stepUp(access_token, { password: '', google_credential: 'test-google:gia@example.com:sub-1' });
    expect(answer.statusCode).toBe(200);
    const { step_up_token } = answer.json() as { step_up_token: string };
    const guarded = await call(app, { method: 'POST', url: '/api/v1/dev/protected', token: access_token, stepUp: step_up_token });
    expect(guarded.statusCode).toBe(200);
  });

  it.each([
    { name: 'no credential and an empty password', body: { password: '' } },
    { name: 'another Google account', body: { password: '', google_credential: 'test-google:eve@example.com:sub-9' } },
    { name: 'a made-up credential', body: { password: '', google_credential: 'forged' } },
  ])('refuses $name', async ({ body }) => {
    const { access_token } = await googleSession();
    const answer = await stepUp(access_token, body);
    expect([401, 403]).toContain(answer.statusCode);
    expect(typeof (answer.json() as { detail: unknown }).detail).toBe('string');
  });

  it('refuses another Google account that shows the same address: only the linked one confirms', async () => {
    const { access_token } = await googleSession('gia@example.com', 'sub-1');
    const answer = await stepUp(access_token, { password: '', google_credential: 'test-google:gia@example.com:sub-2' });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: 'That Google account is not the one signed in here.' });
  });

  it('refuses a Google confirmation for an account that never signed in with Google', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const answer = await stepUp(access_token, { password: '', google_credential: 'test-google:ann@example.com:ann-sub' });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: 'This account does not sign in with Google. Confirm with your password.' });
    // Nor did the confirmation tie that Google account to it.
    expect(app.service.store.userByEmail('ann@example.com')?.googleSubject).toBeUndefined();
  });

  it('a password account that signed in with Google confirms with that Google account', async () => {
    await session(app, 'ann@example.com');
    const { access_token } = await googleSession('ann@example.com', 'ann-sub');
    expect((await stepUp(access_token, { password: '', google_credential: 'test-google:ann@example.com:ann-sub' })).statusCode).toBe(200);
  });

  it('with two-factor on, needs the code along with the credential', async () => {
    const { access_token } = await googleSession();
    const secret = await turnOnTwoFactor(access_token);
    const google_credential = 'test-google:gia@example.com:sub-1';
    expect((await stepUp(access_token, { password: '', google_credential })).statusCode).toBe(403);
    const answer = await stepUp(access_token, { password: '', google_credential, totp_code: totpCode(secret, clock.now()) });
    expect(answer.statusCode).toBe(200);
  });
});
