import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DevOutboxMail, RiskLimits, Session, StepUpAnswer } from '../../contract';
import { dataFolder, openStateFile, type StateFile } from './persistence';
import { buildServer } from './server';
import { call, enrolmentKey, manualClock, PASSWORD, session, signIn } from './testing';
import { totpCode } from './totp';

/** The next password hash or check, held up until the test lets it go on, as a busy machine would. */
const held = vi.hoisted(() => ({ next: null as null | { reached: () => void; released: Promise<void> } }));

vi.mock('./secrets', async (importOriginal) => {
  const real = await importOriginal<typeof import('./secrets')>();
  const pause = async () => {
    const hold = held.next;
    held.next = null;
    if (!hold) return;
    hold.reached();
    await hold.released;
  };
  return {
    ...real,
    hashPassword: async (password: string) => {
      await pause();
      return real.hashPassword(password);
    },
    verifyPassword: async (password: string, stored: string) => {
      await pause();
      return real.verifyPassword(password, stored);
    },
  };
});

/** Holds up the next password hash or check; settles once a request waits on it, with the function that lets it go on. */
function holdNextHash(): Promise<() => void> {
  let release = () => {};
  const released = new Promise<void>((resolve) => {
    release = resolve;
  });
  return new Promise((reached) => {
    held.next = { reached: () => reached(release), released };
  });
}

let dir = '';
let file = '';
const open: StateFile[] = [];

beforeEach(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'state-'));
  file = path.join(dir, 'data', 'service.sqlite');
});

afterEach(async () => {
  for (const f of open.splice(0)) f.close();
  await rm(dir, { recursive: true, force: true });
});

/** A development server over the state file, as the started service runs. */
async function serverOnFile(now?: () => number) {
  const stateFile = openStateFile(file);
  open.push(stateFile);
  return buildServer({ dev: true, state: stateFile.state, persist: stateFile.save, now });
}

/** The slices as a second, independent reader of the file sees them. */
function onDisk(): Record<string, unknown> {
  const db = new DatabaseSync(file, { readOnly: true });
  try {
    return Object.fromEntries(db.prepare('SELECT name, json FROM slices').all().map((row) => [String(row.name), JSON.parse(String(row.json))]));
  } finally {
    db.close();
  }
}

describe('the state on disk', () => {
  it('a restart keeps accounts, sessions and settings', async () => {
    const first = await serverOnFile();
    const tokens = await session(first, 'ann@example.com');
    await call(first, { method: 'POST', url: '/api/v1/risk/kill-switch', token: tokens.access_token });
    await first.close();
    open.pop()?.close();

    const second = await serverOnFile();
    expect((await signIn(second, 'ann@example.com')).statusCode).toBe(200);
    expect((await call(second, { url: '/api/v1/me', token: tokens.access_token })).statusCode).toBe(200);
    const risk = (await call(second, { url: '/api/v1/risk', token: tokens.access_token })).json() as RiskLimits;
    expect(risk.kill_switch).toBe(true);
    await second.close();
  });

  it('each change is in the file before its answer arrives', async () => {
    const app = await serverOnFile();
    const { access_token } = await session(app, 'ann@example.com');
    const user = app.service.store.userByEmail('ann@example.com');
    await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token: access_token });
    const settings = onDisk().settings as { accounts: Record<string, { risk: RiskLimits }> };
    expect(settings.accounts[user?.id ?? '']?.risk.kill_switch).toBe(true);
    await app.close();
  });

  it('an answer whose change could not be written says so instead of reporting success', async () => {
    const app = await buildServer({
      dev: true,
      persist: () => {
        throw new Error('disk full');
      },
    });
    const answer = await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'ann@example.com', password: 'long enough password', accepted_terms: 'x' } });
    expect(answer.statusCode).toBe(500);
    expect(answer.json()).toEqual({ detail: 'The service could not save this change. Try again.' });
    await app.close();
  });

  describe('a change that cannot be written', () => {
    /** Another connection holds the file locked while the call runs, so nothing can be written. */
    async function whileLocked<T>(run: () => Promise<T>): Promise<T> {
      const blocker = new DatabaseSync(file);
      blocker.exec('BEGIN EXCLUSIVE');
      try {
        return await run();
      } finally {
        blocker.exec('ROLLBACK');
        blocker.close();
      }
    }

    const FAILED = { detail: 'The service could not save this change. Try again.' };

    it('answers 500 and is undone in memory, so a later request does not write it', async () => {
      const app = await serverOnFile();
      const { access_token } = await session(app, 'ann@example.com');
      const risk = async () => ((await call(app, { url: '/api/v1/risk', token: access_token })).json() as RiskLimits).kill_switch;
      expect(await risk()).toBe(false);

      const pulled = await whileLocked(() => call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token: access_token }));
      expect(pulled.statusCode).toBe(500);
      expect(pulled.json()).toEqual(FAILED);
      expect(await risk()).toBe(false);

      // A change elsewhere is written alone.
      await session(app, 'bob@example.com');
      const user = app.service.store.userByEmail('ann@example.com');
      const settings = onDisk().settings as { accounts: Record<string, { risk: RiskLimits }>; events: { action: string }[] };
      expect(settings.accounts[user?.id ?? '']?.risk.kill_switch).toBe(false);
      expect(settings.events.map((event) => event.action)).not.toContain('risk.kill_switch_on');

      // And the same change goes through once it can be written.
      expect((await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token: access_token })).statusCode).toBe(200);
      expect(await risk()).toBe(true);
      await app.close();
    });

    it('a password reset waiting on its hash while another request\'s write fails is stored whole, and answers so', async () => {
      const app = await serverOnFile();
      const { access_token } = await session(app, 'ann@example.com');
      await call(app, { method: 'POST', url: '/api/v1/auth/password/forgot', body: { email: 'ann@example.com' } });
      const [mail] = (await call(app, { url: '/api/v1/dev/outbox?to=ann@example.com' })).json() as DevOutboxMail[];
      const resetWith = (target: FastifyInstance, new_password: string) =>
        call(target, { method: 'POST', url: '/api/v1/auth/password/reset', body: { token: mail?.payload.token, new_password } });

      const hashing = holdNextHash();
      const reset = resetWith(app, 'a brand new passphrase');
      const release = await hashing;
      const pulled = await whileLocked(() => call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token: access_token }));
      expect(pulled.json()).toEqual(FAILED);
      release();
      const answer = await reset;
      expect(answer.statusCode).toBe(200);
      expect(answer.json()).toEqual({ detail: 'Password updated. You can sign in now.' });

      // After a restart, too: the change is on disk, the spent link stays spent, the failed one is gone.
      await app.close();
      open.pop()?.close();
      const again = await serverOnFile();
      expect((await signIn(again, 'ann@example.com')).statusCode).toBe(401);
      const signedIn = await signIn(again, 'ann@example.com', { password: 'a brand new passphrase' });
      expect(signedIn.statusCode).toBe(200);
      expect((await resetWith(again, 'yet another passphrase')).statusCode).toBe(400);
      const risk = (await call(again, { url: '/api/v1/risk', token: (signedIn.json() as Session).access_token })).json() as RiskLimits;
      expect(risk.kill_switch).toBe(false);
      await again.close();
    });

    it('a confirmation waiting on its password check while another request\'s write fails still spends its code', async () => {
      const clock = manualClock();
      const app = await serverOnFile(clock.now);
      const { access_token } = await session(app, 'ann@example.com');
      await session(app, 'bob@example.com');
      const key = await enrolmentKey(app, access_token);
      await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code: totpCode(key, clock.now()) } });
      clock.advance(30);
      const code = totpCode(key, clock.now());

      const checking = holdNextHash();
      const confirmation = call(app, { method: 'POST', url: '/api/v1/auth/step-up', token: access_token, body: { password: PASSWORD, totp_code: code, google_credential: null } });
      const release = await checking;
      // A sign-in that cannot be saved puts the accounts back as last written.
      expect((await whileLocked(() => signIn(app, 'bob@example.com'))).json()).toEqual(FAILED);
      release();
      const granted = await confirmation;
      expect(granted.statusCode).toBe(200);

      const protectedCall = await call(app, { method: 'POST', url: '/api/v1/dev/protected', token: access_token, stepUp: (granted.json() as StepUpAnswer).step_up_token });
      expect(protectedCall.statusCode).toBe(200);
      const replayed = await signIn(app, 'ann@example.com', { totp_code: code });
      expect(replayed.json()).toEqual({ detail: 'That authenticator code was already used. Wait for the next one.' });
      await app.close();
    });

    it('a registration that could not be saved leaves no account behind, so it can be made again', async () => {
      const app = await serverOnFile();
      const register = () => call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'ann@example.com', password: 'long enough password', accepted_terms: 'x' } });
      const first = await whileLocked(register);
      expect(first.statusCode).toBe(500);
      expect(app.service.store.userByEmail('ann@example.com')).toBeUndefined();
      expect((await register()).statusCode).toBe(201);
      expect(Object.keys((onDisk().identity as { users: object }).users)).toHaveLength(1);
      await app.close();
    });
  });

  describe('authenticator keys', () => {
    interface StoredUser {
      email: string;
      totpSecret: unknown;
      pendingTotpSecret: unknown;
    }

    /** The file's bytes as text, free pages and all: what someone with a copy of it could read. */
    const fileText = async () => (await readFile(file)).toString('latin1');

    it('are in the file only sealed, the one being set up and the one in use, and open after a restart', async () => {
      const clock = manualClock();
      const app = await serverOnFile(clock.now);
      const { access_token } = await session(app, 'ann@example.com');
      const key = await enrolmentKey(app, access_token);
      expect(await fileText()).not.toContain(key);
      const users = Object.values((onDisk().identity as { users: Record<string, StoredUser> }).users);
      expect(users[0]?.pendingTotpSecret).toEqual({ iv: expect.any(String), tag: expect.any(String), data: expect.any(String) });

      const confirmed = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code: totpCode(key, clock.now()) } });
      expect(confirmed.statusCode).toBe(200);
      expect(await fileText()).not.toContain(key);
      await app.close();
      open.pop()?.close();

      clock.advance(30);
      const again = await serverOnFile(clock.now);
      expect((await signIn(again, 'ann@example.com', { totp_code: totpCode(key, clock.now()) })).statusCode).toBe(200);
      await again.close();
    });

    it('kept in the clear by an older version still work, and are sealed with the next write', async () => {
      const clock = manualClock();
      const first = await serverOnFile(clock.now);
      const { access_token } = await session(first, 'ann@example.com');
      const annKey = await enrolmentKey(first, access_token);
      await call(first, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: access_token, body: { code: totpCode(annKey, clock.now()) } });
      const bobKey = await enrolmentKey(first, (await session(first, 'bob@example.com')).access_token);
      await first.close();
      open.pop()?.close();

      // As an older version wrote them: Ann's key in use and Bob's being set up, both in the clear.
      const identity = onDisk().identity as { users: Record<string, StoredUser> };
      for (const user of Object.values(identity.users)) {
        if (user.email === 'ann@example.com') user.totpSecret = annKey;
        else user.pendingTotpSecret = bobKey;
      }
      const db = new DatabaseSync(file);
      db.prepare('UPDATE slices SET json = ? WHERE name = ?').run(JSON.stringify(identity), 'identity');
      db.close();
      expect(await fileText()).toContain(annKey);

      clock.advance(30);
      const app = await serverOnFile(clock.now);
      expect((await signIn(app, 'ann@example.com', { totp_code: totpCode(annKey, clock.now()) })).statusCode).toBe(200);
      const text = await fileText();
      expect(text).not.toContain(annKey);
      expect(text).not.toContain(bobKey);
      const bob = (await signIn(app, 'bob@example.com')).json() as Session;
      const confirmed = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/confirm', token: bob.access_token, body: { code: totpCode(bobKey, clock.now()) } });
      expect(confirmed.statusCode).toBe(200);
      await app.close();
    });
  });

  it('a slice written before it gained a field reads back with that field at its default', async () => {
    openStateFile(file).close();
    const db = new DatabaseSync(file);
    db.prepare('INSERT INTO slices (name, json) VALUES (?, ?)').run('admin', '{}');
    db.close();
    const stateFile = openStateFile(file);
    open.push(stateFile);
    expect(stateFile.state.admin.global_halt).toBe(false);
  });

  it('the file and its folder are for the user alone', async () => {
    openStateFile(file).close();
    expect((await stat(file)).mode & 0o777).toBe(0o600);
    expect((await stat(path.dirname(file))).mode & 0o777).toBe(0o700);
  });
});

describe('where the state lives', () => {
  it.each([
    [{ XDG_DATA_HOME: '/srv/data' }, '/srv/data/morlesk-trading-bot'],
    [{ XDG_DATA_HOME: 'relative/data' }, 'HOME/.local/share/morlesk-trading-bot'],
    [{ XDG_DATA_HOME: '' }, 'HOME/.local/share/morlesk-trading-bot'],
    [{}, 'HOME/.local/share/morlesk-trading-bot'],
  ])('with %j: %s', async (env, expected) => {
    const { homedir } = await import('node:os');
    expect(dataFolder(env)).toBe(expected.replace('HOME', homedir()));
  });
});
