import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { DevOutboxMail, Session } from '../../../contract';
import { unseal } from '../sealed';
import { call, clockedServer, enrolmentKey, PASSWORD, session, signIn, verifiedAccount, type ManualClock } from '../testing';
import { totpCode } from '../totp';

let app: FastifyInstance;
let clock: ManualClock;

beforeEach(async () => {
  ({ app, clock } = await clockedServer({ accessTokenSeconds: 60 }));
});

afterEach(() => app.close());

const me = (token: string) => call(app, { url: '/api/v1/me', token });
const refresh = (refresh_token: string) => call(app, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token } });

describe('registration and sign-in', () => {
  it('an account signs in only after its address is verified', async () => {
    await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'Ann@Example.com', password: PASSWORD, accepted_terms: '2026-11-15' } });
    const early = await signIn(app, 'ann@example.com');
    expect(early.statusCode).toBe(403);
    const [mail] = (await call(app, { url: '/api/v1/dev/outbox?to=ann%40example.com' })).json() as DevOutboxMail[];
    expect(mail?.template).toBe('verify_email');
    const verified = await call(app, { method: 'POST', url: '/api/v1/auth/verify-email', body: { token: mail?.payload.token } });
    expect(verified.statusCode).toBe(200);
    const again = await call(app, { method: 'POST', url: '/api/v1/auth/verify-email', body: { token: mail?.payload.token } });
    expect(again.statusCode).toBe(400);
    const login = await signIn(app, 'ANN@example.com ');
    expect(login.statusCode).toBe(200);
    const tokens = login.json() as Session;
    expect((await me(tokens.access_token)).json()).toEqual({
      email: 'ann@example.com',
      is_admin: false,
      google_only: false,
      paper_mode: true,
      mfa_enabled: false,
      live_brokers: false,
    });
  });

  it('registrations of one address sent together make one account', async () => {
    const register = (email: string) => call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email, password: PASSWORD, accepted_terms: '2026-11-15' } });
    const answers = await Promise.all(['ann@example.com', 'ann@example.com', 'Ann@Example.com'].map(register));
    expect(answers.map((answer) => answer.statusCode).sort()).toEqual([201, 409, 409]);
    expect(app.service.store.allUsers().filter((user) => user.email === 'ann@example.com')).toHaveLength(1);
    expect((await call(app, { url: '/api/v1/dev/outbox?to=ann%40example.com' })).json()).toHaveLength(1);
  });

  it('a second registration of the same address is refused', async () => {
    await verifiedAccount(app, 'ann@example.com');
    const answer = await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'ann@example.com', password: PASSWORD, accepted_terms: 'x' } });
    expect(answer.statusCode).toBe(409);
  });

  it('a wrong password and an unknown address get the same refusal', async () => {
    await verifiedAccount(app, 'ann@example.com');
    const wrong = await signIn(app, 'ann@example.com', { password: 'not the password' });
    const unknown = await signIn(app, 'bob@example.com');
    expect(wrong.statusCode).toBe(401);
    expect(unknown.statusCode).toBe(401);
    expect(wrong.json()).toEqual(unknown.json());
  });

  it('keeps the device the client names, but never another account\'s', async () => {
    const first = (await session(app, 'ann@example.com')).device_id;
    const again = (await signIn(app, 'ann@example.com', { device_id: first })).json() as Session;
    expect(again.device_id).toBe(first);
    await verifiedAccount(app, 'bob@example.com');
    const bob = (await signIn(app, 'bob@example.com', { device_id: first })).json() as Session;
    expect(bob.device_id).not.toBe(first);
  });

  it('a password reset through the mailed link replaces the password and ends old sessions', async () => {
    const old = await session(app, 'ann@example.com');
    await call(app, { method: 'POST', url: '/api/v1/auth/password/forgot', body: { email: 'ann@example.com' } });
    const [mail] = (await call(app, { url: '/api/v1/dev/outbox?to=ann@example.com' })).json() as DevOutboxMail[];
    expect(mail?.template).toBe('reset_password');
    const reset = await call(app, { method: 'POST', url: '/api/v1/auth/password/reset', body: { token: mail?.payload.token, new_password: 'a brand new passphrase' } });
    expect(reset.statusCode).toBe(200);
    expect((await me(old.access_token)).statusCode).toBe(401);
    expect((await refresh(old.refresh_token)).statusCode).toBe(401);
    expect((await signIn(app, 'ann@example.com')).statusCode).toBe(401);
    expect((await signIn(app, 'ann@example.com', { password: 'a brand new passphrase' })).statusCode).toBe(200);
  });

  it('a completed reset ends the account\'s other reset links, older and newer', async () => {
    await verifiedAccount(app, 'ann@example.com');
    const links = async () =>
      ((await call(app, { url: '/api/v1/dev/outbox?to=ann@example.com' })).json() as DevOutboxMail[]).filter((m) => m.template === 'reset_password').map((m) => m.payload.token);
    const resetWith = (token: string | undefined, new_password: string) => call(app, { method: 'POST', url: '/api/v1/auth/password/reset', body: { token, new_password } });
    for (let i = 0; i < 3; i += 1) await call(app, { method: 'POST', url: '/api/v1/auth/password/forgot', body: { email: 'ann@example.com' } });
    const [newest, middle, oldest] = await links();

    expect((await resetWith(middle, 'the passphrase that won')).statusCode).toBe(200);
    for (const other of [oldest, newest]) {
      const refused = await resetWith(other, 'a later passphrase');
      expect(refused.statusCode).toBe(400);
      expect(refused.json()).toEqual({ detail: 'This reset link is not valid or was already used.' });
    }
    expect(await links()).toEqual([]);
    expect((await signIn(app, 'ann@example.com', { password: 'the passphrase that won' })).statusCode).toBe(200);
    expect((await signIn(app, 'ann@example.com', { password: 'a later passphrase' })).statusCode).toBe(401);
  });
});

describe('tokens', () => {
  it('an access token lapses after its lifetime; the refresh token renews it', async () => {
    const tokens = await session(app, 'ann@example.com');
    clock.advance(59);
    expect((await me(tokens.access_token)).statusCode).toBe(200);
    clock.advance(1);
    expect((await me(tokens.access_token)).statusCode).toBe(401);
    const renewed = await refresh(tokens.refresh_token);
    expect(renewed.statusCode).toBe(200);
    const next = renewed.json() as Session;
    expect(next.refresh_token).not.toBe(tokens.refresh_token);
    expect(next.device_id).toBe(tokens.device_id);
    expect((await me(next.access_token)).statusCode).toBe(200);
  });

  it('a used refresh token is refused, and showing it again ends the whole session', async () => {
    const tokens = await session(app, 'ann@example.com');
    const next = (await refresh(tokens.refresh_token)).json() as Session;
    const replay = await refresh(tokens.refresh_token);
    expect(replay.statusCode).toBe(401);
    expect(typeof (replay.json() as { detail: unknown }).detail).toBe('string');
    expect((await refresh(next.refresh_token)).statusCode).toBe(401);
    expect((await me(next.access_token)).statusCode).toBe(401);
  });

  it('sign-out ends the session, even when named by an already rotated token', async () => {
    const tokens = await session(app, 'ann@example.com');
    const next = (await refresh(tokens.refresh_token)).json() as Session;
    const out = await call(app, { method: 'POST', url: '/api/v1/auth/logout', body: { refresh_token: tokens.refresh_token } });
    expect(out.statusCode).toBe(204);
    expect((await refresh(next.refresh_token)).statusCode).toBe(401);
    expect((await me(next.access_token)).statusCode).toBe(401);
  });

  describe('what the service keeps does not grow with use', () => {
    /** How many entries each of the identity records holds. */
    const sizes = (target: FastifyInstance) =>
      Object.fromEntries(Object.entries(target.service.state.identity).map(([name, record]) => [name, Object.keys(record as object).length]));

    type Round = (target: FastifyInstance, clock: ManualClock, tokens: Session) => Promise<Session>;
    const rounds: [string, Round][] = [
      ['renewing a session every ten minutes', async (target, clock, tokens) => {
        clock.advance(600);
        return (await call(target, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: tokens.refresh_token } })).json() as Session;
      }],
      ['signing out and in again on the same device', async (target, clock, tokens) => {
        clock.advance(600);
        await call(target, { method: 'POST', url: '/api/v1/auth/logout', body: { refresh_token: tokens.refresh_token } });
        return (await signIn(target, 'ann@example.com', { device_id: tokens.device_id })).json() as Session;
      }],
      ['confirming an action every ten minutes', async (target, clock, tokens) => {
        clock.advance(600);
        const renewed = (await call(target, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: tokens.refresh_token } })).json() as Session;
        await call(target, { method: 'POST', url: '/api/v1/auth/step-up', token: renewed.access_token, body: { password: PASSWORD, totp_code: null, google_credential: null } });
        return renewed;
      }],
      ['asking for a reset link every half hour', async (target, clock, tokens) => {
        clock.advance(1800);
        await call(target, { method: 'POST', url: '/api/v1/auth/password/forgot', body: { email: 'ann@example.com' } });
        return (await call(target, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: tokens.refresh_token } })).json() as Session;
      }],
    ];

    it.each(rounds)('%s', async (_case, round) => {
      const own = await clockedServer({ accessTokenSeconds: 60, refreshTokenSeconds: 3600 });
      try {
        let tokens = await session(own.app, 'ann@example.com');
        const play = async (times: number) => {
          for (let i = 0; i < times; i += 1) tokens = await round(own.app, own.clock, tokens);
        };
        // Long enough that everything of the first rounds has lapsed.
        await play(12);
        const settled = sizes(own.app);
        await play(12);
        expect(sizes(own.app)).toEqual(settled);
        // And the session in use still works.
        expect((await call(own.app, { url: '/api/v1/me', token: tokens.access_token })).statusCode).toBe(200);
      } finally {
        await own.app.close();
      }
    });

    it('a token spent within its lifetime still ends the session when shown again', async () => {
      const own = await clockedServer({ accessTokenSeconds: 60, refreshTokenSeconds: 3600 });
      try {
        const first = await session(own.app, 'ann@example.com');
        own.clock.advance(600);
        const second = (await call(own.app, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: first.refresh_token } })).json() as Session;
        own.clock.advance(600);
        // Other tokens were issued since: pruning ran, and the spent token must have survived it.
        await session(own.app, 'bob@example.com');
        const replay = await call(own.app, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: first.refresh_token } });
        expect(replay.statusCode).toBe(401);
        const after = await call(own.app, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token: second.refresh_token } });
        expect(after.statusCode).toBe(401);
      } finally {
        await own.app.close();
      }
    });
  });

  it('keeps tokens by their digest only, never as issued', async () => {
    const tokens = await session(app, 'ann@example.com');
    const { step_up_token } = (await call(app, { method: 'POST', url: '/api/v1/auth/step-up', token: tokens.access_token, body: { password: PASSWORD, totp_code: null, google_credential: null } })).json() as { step_up_token: string };
    const kept = JSON.stringify(app.service.state);
    for (const token of [tokens.access_token, tokens.refresh_token, step_up_token]) expect(kept).not.toContain(token);
  });

  it.each(['', 'made-up', 'Bearer'])('a made-up access token "%s" is refused', async (token) => {
    const answer = await call(app, { url: '/api/v1/me', headers: { authorization: `Bearer ${token}` } });
    expect(answer.statusCode).toBe(401);
  });
});

describe('two-factor authentication', () => {
  it('handing out a key takes a fresh confirmation, so an access token alone cannot enrol', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const enroll = (stepUp?: string) => call(app, { method: 'POST', url: '/api/v1/auth/mfa/enroll', token: access_token, stepUp });
    for (const bare of [await enroll(), await enroll('made-up')]) {
      expect(bare.statusCode).toBe(403);
      expect(bare.json()).toEqual({ detail: { error: 'step_up_required' } });
    }
    expect(app.service.store.userByEmail('ann@example.com')?.pendingTotpSecret).toBeNull();
    const { step_up_token } = (await call(app, { method: 'POST', url: '/api/v1/auth/step-up', token: access_token, body: { password: PASSWORD, totp_code: null, google_credential: null } })).json() as { step_up_token: string };
    const granted = await enroll(step_up_token);
    expect(granted.statusCode).toBe(200);
    const pending = app.service.store.userByEmail('ann@example.com')?.pendingTotpSecret;
    expect(pending && unseal(pending)).toBe((granted.json() as { secret: string }).secret);
  });

  async function withTwoFactor(): Promise<string> {
    const { access_token } = await session(app, 'ann@example.com');
    const secret = await enrolmentKey(app, access_token);
    const wrong = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code: '000000' === totpCode(secret, clock.now()) ? '111111' : '000000' } });
    expect(wrong.statusCode).toBe(400);
    const confirmed = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code: totpCode(secret, clock.now()) } });
    expect(confirmed.statusCode).toBe(200);
    expect((await me(access_token)).json()).toMatchObject({ mfa_enabled: true });
    // The code just used counts once; what follows uses the next one.
    clock.advance(30);
    return secret;
  }

  it('sign-in without the code answers mfa_required; a wrong code is refused; the right one signs in', async () => {
    const secret = await withTwoFactor();
    const missing = await signIn(app, 'ann@example.com');
    expect(missing.statusCode).toBe(403);
    expect(missing.json()).toEqual({ detail: { error: 'mfa_required' } });
    const code = totpCode(secret, clock.now());
    const wrong = await signIn(app, 'ann@example.com', { totp_code: code === '123456' ? '654321' : '123456' });
    expect(wrong.statusCode).toBe(400);
    expect((await signIn(app, 'ann@example.com', { totp_code: code })).statusCode).toBe(200);
  });

  it('the code is asked only after the password is right', async () => {
    await withTwoFactor();
    const answer = await signIn(app, 'ann@example.com', { password: 'not the password' });
    expect(answer.statusCode).toBe(401);
  });

  it('accepts the previous step\'s code but not one two steps old', async () => {
    const secret = await withTwoFactor();
    const previous = totpCode(secret, clock.now());
    clock.advance(30);
    expect((await signIn(app, 'ann@example.com', { totp_code: previous })).statusCode).toBe(200);
    const stale = totpCode(secret, clock.now());
    clock.advance(60);
    expect((await signIn(app, 'ann@example.com', { totp_code: stale })).statusCode).toBe(400);
  });

  describe('a code counts once', () => {
    const USED = { detail: 'That authenticator code was already used. Wait for the next one.' };
    const stepUpWith = (token: string, totp_code: string) =>
      call(app, { method: 'POST', url: '/api/v1/auth/step-up', token, body: { password: PASSWORD, totp_code, google_credential: null } });
    const googleWith = (totp_code: string) =>
      call(app, { method: 'POST', url: '/api/v1/auth/google', body: { credential: 'test-google:ann@example.com:ann-sub', totp_code, device_id: null, device_label: 'Morlesk desktop' } });

    /** Two-factor on, with the clock on a step no code was used in yet. */
    async function ready(): Promise<{ secret: string; token: string }> {
      const secret = await withTwoFactor();
      const answer = await signIn(app, 'ann@example.com', { totp_code: totpCode(secret, clock.now()) });
      clock.advance(30);
      return { secret, token: (answer.json() as Session).access_token };
    }

    it.each([
      ['signing in', (_token: string, code: string) => signIn(app, 'ann@example.com', { totp_code: code })],
      ['a confirmation', stepUpWith],
      ['a Google sign-in', (_token: string, code: string) => googleWith(code)],
    ])('a code used for %s is refused when shown again, anywhere, until the next step', async (_use, use) => {
      const { secret, token } = await ready();
      const code = totpCode(secret, clock.now());
      expect((await use(token, code)).statusCode).toBe(200);
      for (const again of [signIn(app, 'ann@example.com', { totp_code: code }), stepUpWith(token, code), googleWith(code)]) {
        const answer = await again;
        expect(answer.statusCode).toBe(400);
        expect(answer.json()).toEqual(USED);
      }
      clock.advance(30);
      expect((await signIn(app, 'ann@example.com', { totp_code: totpCode(secret, clock.now()) })).statusCode).toBe(200);
    });

    it('once a code is used, the unused code of the step before is refused too', async () => {
      const { secret } = await ready();
      const earlier = totpCode(secret, clock.now() - 30_000);
      expect((await signIn(app, 'ann@example.com', { totp_code: totpCode(secret, clock.now()) })).statusCode).toBe(200);
      const answer = await signIn(app, 'ann@example.com', { totp_code: earlier });
      expect(answer.json()).toEqual(USED);
    });

    it('the code that turns two-factor on cannot sign in afterwards', async () => {
      const { access_token } = await session(app, 'ann@example.com');
      const secret = await enrolmentKey(app, access_token);
      const code = totpCode(secret, clock.now());
      expect((await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code } })).statusCode).toBe(200);
      expect((await signIn(app, 'ann@example.com', { totp_code: code })).json()).toEqual(USED);
    });
  });
});

describe('step-up confirmation', () => {
  const stepUp = (token: string, body: object) => call(app, { method: 'POST', url: '/api/v1/auth/step-up', token, body });
  const protectedCall = (token: string, stepUpToken?: string) => call(app, { method: 'POST', url: '/api/v1/dev/protected', token, stepUp: stepUpToken });

  it('a right password gives a token that admits the protected call until it lapses', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    expect((await protectedCall(access_token)).json()).toEqual({ detail: { error: 'step_up_required' } });
    const granted = await stepUp(access_token, { password: PASSWORD, totp_code: null, google_credential: null });
    expect(granted.statusCode).toBe(200);
    const { step_up_token, expires_in } = granted.json() as { step_up_token: string; expires_in: number };
    expect(expires_in).toBe(300);
    expect((await protectedCall(access_token, step_up_token)).statusCode).toBe(200);
    // The grant outlives the access token it was earned with.
    clock.advance(299);
    const fresh = (await signIn(app, 'ann@example.com')).json() as Session;
    expect((await protectedCall(fresh.access_token, step_up_token)).statusCode).toBe(200);
    clock.advance(1);
    expect((await protectedCall(fresh.access_token, step_up_token)).statusCode).toBe(403);
  });

  it.each([
    { name: 'a wrong password', body: { password: 'nope', totp_code: null, google_credential: null }, status: 403 },
    { name: 'a missing password', body: { totp_code: null }, status: 422 },
  ])('$name is refused', async ({ body, status }) => {
    const { access_token } = await session(app, 'ann@example.com');
    const answer = await stepUp(access_token, body);
    expect(answer.statusCode).toBe(status);
  });

  it('needs a signed-in caller', async () => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/auth/step-up', body: { password: PASSWORD, totp_code: null, google_credential: null } });
    expect(answer.statusCode).toBe(401);
  });

  it('another account\'s confirmation does not count', async () => {
    const ann = await session(app, 'ann@example.com');
    const bob = await session(app, 'bob@example.com');
    const { step_up_token } = (await stepUp(bob.access_token, { password: PASSWORD, totp_code: null, google_credential: null })).json() as { step_up_token: string };
    expect((await protectedCall(ann.access_token, step_up_token)).statusCode).toBe(403);
  });

  it('with two-factor on, the code is needed as well', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const secret = await enrolmentKey(app, access_token);
    await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code: totpCode(secret, clock.now()) } });
    clock.advance(30);
    const without = await stepUp(access_token, { password: PASSWORD, totp_code: null, google_credential: null });
    expect(without.statusCode).toBe(403);
    expect(typeof (without.json() as { detail: unknown }).detail).toBe('string');
    const withCode = await stepUp(access_token, { password: PASSWORD, totp_code: totpCode(secret, clock.now()), google_credential: null });
    expect(withCode.statusCode).toBe(200);
  });
});
