import { mkdtemp, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { RiskLimits } from '../../contract';
import { dataFolder, openStateFile, type StateFile } from './persistence';
import { buildServer } from './server';
import { call, session, signIn } from './testing';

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
async function serverOnFile() {
  const stateFile = openStateFile(file);
  open.push(stateFile);
  return buildServer({ dev: true, state: stateFile.state, persist: stateFile.save });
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
