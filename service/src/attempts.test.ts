import type { FastifyInstance, LightMyRequestResponse } from 'fastify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DevOutboxMail, Session } from '../../contract';
import { call, clockedServer, enrolmentKey, PASSWORD, session, signIn, type ManualClock } from './testing';
import { totpCode } from './totp';

let app: FastifyInstance;
let clock: ManualClock;

// The counts keep time by the system clock, the service by its own: the tests move both.
beforeEach(async () => {
  ({ app, clock } = await clockedServer());
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(clock.now());
});

afterEach(async () => {
  vi.useRealTimers();
  await app.close();
});

// Password hashing is deliberately slow; a busy machine running every suite at once needs the room.
const SLOW = { timeout: 30_000 };

function pass(seconds: number): void {
  clock.advance(seconds);
  vi.setSystemTime(clock.now());
}

const WAIT_A_MINUTE = { detail: 'Too many failed attempts. Wait 1 minute, then try again.' };
const TOO_MANY_LINKS = { detail: 'Too many reset links were asked for. Wait 1 minute, then ask again.' };

/** A six-digit code that no step near now accepts. */
function wrongCode(secret: string): string {
  const near = [-1, 0, 1].map((step) => totpCode(secret, clock.now() + step * 30_000));
  return ['000000', '111111', '222222', '333333'].find((code) => !near.includes(code)) ?? '444444';
}

/** Turns two-factor on for a signed-in account; the key. Leaves the clock on a step with no code used. */
async function withTwoFactor(token: string, googleCredential: string | null = null): Promise<string> {
  const secret = await enrolmentKey(app, token, googleCredential);
  await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token, body: { code: totpCode(secret, clock.now()) } });
  pass(30);
  return secret;
}

const stepUp = (token: string, password: string, ip?: string) =>
  call(app, { method: 'POST', url: '/api/v1/auth/step-up', token, ip, body: { password, totp_code: null, google_credential: null } });

const googleLogin = (credential: string, totp_code: string) =>
  call(app, { method: 'POST', url: '/api/v1/auth/google', body: { credential, totp_code, device_id: null, device_label: 'Morlesk desktop' } });

interface Tries {
  fail(): Promise<LightMyRequestResponse>;
  succeed(): Promise<LightMyRequestResponse>;
}

const KINDS: [string, () => Promise<Tries>][] = [
  ['a wrong password at sign-in', async () => {
    await session(app, 'ann@example.com');
    return { fail: () => signIn(app, 'ann@example.com', { password: 'not the password' }), succeed: () => signIn(app, 'ann@example.com') };
  }],
  ['a wrong code at sign-in', async () => {
    const secret = await withTwoFactor((await session(app, 'ann@example.com')).access_token);
    return {
      fail: () => signIn(app, 'ann@example.com', { totp_code: wrongCode(secret) }),
      succeed: () => signIn(app, 'ann@example.com', { totp_code: totpCode(secret, clock.now()) }),
    };
  }],
  ['a wrong password in a confirmation', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    return { fail: () => stepUp(access_token, 'not the password'), succeed: () => stepUp(access_token, PASSWORD) };
  }],
  ['a wrong code when turning two-factor on', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const secret = await enrolmentKey(app, access_token);
    const confirm = (code: string) => call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code } });
    return { fail: () => confirm(wrongCode(secret)), succeed: () => confirm(totpCode(secret, clock.now())) };
  }],
  ['a wrong code at Google sign-in', async () => {
    const credential = 'test-google:gia@example.com:gia-sub';
    const { access_token } = (await googleLogin(credential, '')).json() as Session;
    const secret = await withTwoFactor(access_token, credential);
    return { fail: () => googleLogin(credential, wrongCode(secret)), succeed: () => googleLogin(credential, totpCode(secret, clock.now())) };
  }],
];

describe('failed tries of passwords, codes and confirmations', SLOW, () => {
  it.each(KINDS)('after five of %s in a minute even the right try waits out the minute', async (_kind, prepare) => {
    const tries = await prepare();
    for (let i = 0; i < 5; i += 1) expect((await tries.fail()).statusCode).toBeOneOf([400, 401, 403]);
    const refused = await tries.succeed();
    expect(refused.statusCode).toBe(429);
    // The minute runs from the first try in it.
    expect(Number(refused.headers['retry-after'])).toBeGreaterThan(0);
    expect(Number(refused.headers['retry-after'])).toBeLessThanOrEqual(60);
    expect(refused.json()).toEqual(WAIT_A_MINUTE);
    pass(60);
    expect((await tries.succeed()).statusCode).toBe(200);
  });

  /**
   * Wrong passwords for Ann, five a minute (all a minute lets through) from a new address each
   * minute, as a stranger spreading them out would send them.
   */
  async function wrongPasswords(count: number, from: string): Promise<void> {
    for (let sent = 0, minute = 0; sent < count; minute += 1) {
      const batch = Math.min(5, count - sent);
      const answers = await Promise.all(Array.from({ length: batch }, () => signIn(app, 'ann@example.com', { password: 'not the password', ip: `${from}.${minute}` })));
      expect(answers.map((answer) => answer.statusCode)).toEqual(Array<number>(batch).fill(401));
      sent += batch;
      pass(60);
    }
  }

  it('a stranger\'s wrong passwords short of a hundred in a row do not lock the owner out, and the owner\'s sign-in starts the count afresh', async () => {
    await session(app, 'ann@example.com');
    await wrongPasswords(20, '203.0.113');
    expect((await signIn(app, 'ann@example.com', { ip: '198.51.100.9' })).statusCode).toBe(200);
    // Without the fresh start, these would take the run past a hundred.
    await wrongPasswords(99, '192.0.2');
    expect((await signIn(app, 'ann@example.com', { ip: '198.51.100.9' })).statusCode).toBe(200);
    await wrongPasswords(99, '198.18.0');
    expect((await signIn(app, 'ann@example.com', { ip: '198.51.100.9' })).statusCode).toBe(200);
  });

  it('after a hundred failures in a row the account is refused until that day has passed', async () => {
    const { refresh_token } = await session(app, 'ann@example.com');
    await wrongPasswords(100, '203.0.113');
    const refused = await signIn(app, 'ann@example.com', { ip: '198.51.100.9' });
    expect(refused.statusCode).toBe(429);
    // The day runs from the first failure, twenty minutes back.
    expect(refused.headers['retry-after']).toBe(String(24 * 3600 - 20 * 60));
    expect(refused.json()).toEqual({ detail: 'Too many failed attempts. Wait 24 hours, then try again.' });
    // A session already signed in goes on, but cannot confirm an action with the password either.
    const { access_token } = (await call(app, { method: 'POST', url: '/api/v1/auth/refresh', body: { refresh_token } })).json() as Session;
    expect((await stepUp(access_token, PASSWORD, '198.51.100.9')).statusCode).toBe(429);
    pass(24 * 3600 - 20 * 60);
    expect((await signIn(app, 'ann@example.com', { ip: '198.51.100.9' })).statusCode).toBe(200);
  });

  describe('a completed reset proves the mailbox', () => {
    const OWNER = '198.51.100.9';
    const NEW_PASSWORD = 'a new password from the mailed link';

    /** The owner asks for a link and sets a new password with it. */
    async function resetByMail(): Promise<void> {
      expect((await call(app, { method: 'POST', url: '/api/v1/auth/password/forgot', ip: OWNER, body: { email: 'ann@example.com' } })).statusCode).toBe(200);
      const [mail] = (await call(app, { url: '/api/v1/dev/outbox?to=ann%40example.com' })).json() as DevOutboxMail[];
      const done = await call(app, { method: 'POST', url: '/api/v1/auth/password/reset', ip: OWNER, body: { token: mail?.payload.token, new_password: NEW_PASSWORD } });
      expect(done.json()).toEqual({ detail: 'Password updated. You can sign in now.' });
    }

    it.each([
      ['the minute\'s slowing after five wrong passwords', async () => {
        for (let i = 0; i < 5; i += 1) await signIn(app, 'ann@example.com', { password: 'not the password', ip: '203.0.113.7' });
      }],
      ['the day\'s refusal after a hundred wrong passwords in a row', () => wrongPasswords(100, '192.0.2')],
    ])('so it ends %s: the new password signs in at once', async (_what, fail) => {
      await session(app, 'ann@example.com');
      await fail();
      expect((await signIn(app, 'ann@example.com', { ip: OWNER })).statusCode).toBe(429);
      await resetByMail();
      expect((await signIn(app, 'ann@example.com', { password: NEW_PASSWORD, ip: OWNER })).statusCode).toBe(200);
    });

    it('the address the wrong passwords came from keeps its count', async () => {
      await session(app, 'ann@example.com');
      // Twenty failures from one address in a minute, five for each account (known or not).
      for (const email of ['ann@example.com', 'x@example.com', 'y@example.com', 'z@example.com']) {
        for (let i = 0; i < 5; i += 1) await signIn(app, email, { password: 'not the password', ip: '203.0.113.7' });
      }
      await resetByMail();
      expect((await signIn(app, 'ann@example.com', { password: NEW_PASSWORD, ip: '203.0.113.7' })).json()).toEqual(WAIT_A_MINUTE);
      expect((await signIn(app, 'ann@example.com', { password: NEW_PASSWORD, ip: OWNER })).statusCode).toBe(200);
    });
  });

  it('successes leave no trace', async () => {
    const tries = await KINDS[0]![1]();
    for (let i = 0; i < 4; i += 1) await tries.fail();
    for (let i = 0; i < 8; i += 1) expect((await tries.succeed()).statusCode).toBe(200);
  });

  it('counts per account, whichever address the tries come from', async () => {
    await session(app, 'ann@example.com');
    for (let i = 0; i < 5; i += 1) await signIn(app, 'ann@example.com', { password: 'not the password', ip: `203.0.113.${i + 1}` });
    expect((await signIn(app, 'ann@example.com', { ip: '198.51.100.9' })).json()).toEqual(WAIT_A_MINUTE);
    // An account never made counts the same, so the refusal tells nothing about which exist.
    for (let i = 0; i < 5; i += 1) await signIn(app, 'nobody@example.com', { password: 'not the password', ip: `203.0.113.${i + 1}` });
    expect((await signIn(app, 'Nobody@Example.com', { ip: '198.51.100.9' })).json()).toEqual(WAIT_A_MINUTE);
  });

  it('counts per address, whichever accounts the tries are for', async () => {
    const emails = ['a', 'b', 'c', 'd', 'e', 'f'].map((name) => `${name}@example.com`);
    for (const email of emails) await session(app, email);
    // Four failures each for five accounts: none of them is over its own allowance.
    for (const email of emails.slice(0, 5)) {
      for (let i = 0; i < 4; i += 1) await signIn(app, email, { password: 'not the password', ip: '203.0.113.7' });
    }
    expect((await signIn(app, 'f@example.com', { ip: '203.0.113.7' })).json()).toEqual(WAIT_A_MINUTE);
    expect((await signIn(app, 'f@example.com', { ip: '198.51.100.9' })).statusCode).toBe(200);
  });

  it('codes sent together are counted before any is checked, so they cannot all be tried', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const secret = await withTwoFactor(access_token);
    const bad = wrongCode(secret);
    const answers = await Promise.all(Array.from({ length: 12 }, () => signIn(app, 'ann@example.com', { totp_code: bad })));
    const statuses = answers.map((answer) => answer.statusCode).sort();
    expect(statuses).toEqual([...Array<number>(5).fill(400), ...Array<number>(7).fill(429)]);
    expect((await signIn(app, 'ann@example.com', { totp_code: totpCode(secret, clock.now()) })).statusCode).toBe(429);
  });

  it('a confirmation that needs a code and got none is asked again, not counted', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    await withTwoFactor(access_token);
    for (let i = 0; i < 8; i += 1) {
      const answer = await stepUp(access_token, PASSWORD);
      expect(answer.json()).toEqual({ detail: 'Enter the 6-digit code from your authenticator app.' });
    }
  });
});

describe('requests for a reset link', () => {
  const forgot = (email: string, ip: string) => call(app, { method: 'POST', url: '/api/v1/auth/password/forgot', ip, body: { email } });
  const resetMails = async (email: string) =>
    ((await call(app, { url: `/api/v1/dev/outbox?to=${encodeURIComponent(email)}` })).json() as DevOutboxMail[]).filter((mail) => mail.template === 'reset_password');

  /** A flood of requests for one address sent together: each distinct answer with how often it came. */
  async function flood(email: string, ip: string): Promise<Record<string, number>> {
    const answers = await Promise.all(Array.from({ length: 300 }, () => forgot(email, ip)));
    const tally: Record<string, number> = {};
    for (const answer of answers) {
      const seen = JSON.stringify([answer.statusCode, answer.headers['retry-after'] ?? null, answer.json()]);
      tally[seen] = (tally[seen] ?? 0) + 1;
    }
    return tally;
  }

  it('past five a minute for one address are refused in words of their own, the same whether or not it has an account', async () => {
    await session(app, 'ann@example.com');
    const known = await flood('ann@example.com', '203.0.113.7');
    expect(known).toEqual({
      [JSON.stringify([200, null, { detail: 'If that address has an account, a reset link is on its way.' }])]: 5,
      [JSON.stringify([429, '60', TOO_MANY_LINKS])]: 295,
    });
    expect(await flood('nobody@example.com', '198.51.100.9')).toEqual(known);
    expect(await resetMails('ann@example.com')).toHaveLength(5);

    // Counted apart from sign-ins: the flood keeps nobody from signing in.
    expect((await signIn(app, 'ann@example.com', { ip: '203.0.113.7' })).statusCode).toBe(200);
    pass(60);
    expect((await forgot('ann@example.com', '203.0.113.7')).statusCode).toBe(200);
    expect(await resetMails('ann@example.com')).toHaveLength(6);
  });

  it('past twenty a minute from one address are refused, whichever addresses they name', async () => {
    for (let i = 0; i < 20; i += 1) expect((await forgot(`person${i}@example.com`, '203.0.113.7')).statusCode).toBe(200);
    const refused = await forgot('someone.else@example.com', '203.0.113.7');
    expect(refused.statusCode).toBe(429);
    expect(refused.headers['retry-after']).toBe('60');
    expect(refused.json()).toEqual(TOO_MANY_LINKS);
    expect((await forgot('someone.else@example.com', '198.51.100.9')).statusCode).toBe(200);
  });
});
