// The running service's state on disk: one SQLite file (Node's built-in node:sqlite) with a row
// per slice, each holding the slice as JSON. After each request the slices it changed are
// written in one transaction, before the answer goes out; when that fails, the state in memory
// is put back as last written, so no answer leaves a change behind that it did not report.
import { randomBytes } from 'node:crypto';
import { chmodSync, closeSync, mkdirSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import path from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { createState, type ServiceState } from './state';

export interface StateFile {
  /** The state as last written, or a fresh one for a new file. */
  state: ServiceState;
  /**
   * Writes the slices that changed since the last write, all or none. When the write fails, the
   * changed slices are put back as they were last kept, and the error is thrown.
   */
  save(state: ServiceState): void;
  close(): void;
}

/** The service's own folder under the user's data folder ($XDG_DATA_HOME, else ~/.local/share). */
export function dataFolder(env: NodeJS.ProcessEnv = process.env): string {
  const base = env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME) ? env.XDG_DATA_HOME : path.join(homedir(), '.local', 'share');
  return path.join(base, 'morlesk-trading-bot');
}

/** A folder, and a file in it, that only the user can read: they hold password hashes and keys. */
export function privateFolder(folder: string): void {
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  chmodSync(folder, 0o700);
}

function privateFile(file: string): void {
  closeSync(openSync(file, 'a', 0o600));
  chmodSync(file, 0o600);
}

type Slices = Record<string, unknown>;

export function openStateFile(file: string): StateFile {
  privateFolder(path.dirname(file));
  privateFile(file);
  const db = new DatabaseSync(file);
  db.exec('PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL');
  db.exec('CREATE TABLE IF NOT EXISTS slices (name TEXT PRIMARY KEY, json TEXT NOT NULL) STRICT');

  const state = createState();
  const slices = state as unknown as Slices;
  /** The text last written per slice: a slice is written again only when its text changed. */
  const written = new Map<string, string>();
  for (const row of db.prepare('SELECT name, json FROM slices').all()) {
    const name = String(row.name);
    if (!(name in slices)) continue;
    const text = String(row.json);
    const stored = JSON.parse(text) as Slices;
    // A slice that has gained fields since it was written keeps their fresh defaults.
    slices[name] = { ...(slices[name] as Slices), ...stored };
    written.set(name, text);
  }

  /** Each slice as last kept, on disk or fresh from the start, to put back when a write fails. */
  const kept = new Map(Object.entries(slices).map(([name, slice]) => [name, JSON.stringify(slice)]));

  const upsert = db.prepare('INSERT INTO slices (name, json) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET json = excluded.json');

  function write(changed: [string, string][]): void {
    db.exec('BEGIN IMMEDIATE');
    try {
      for (const [name, text] of changed) upsert.run(name, text);
      db.exec('COMMIT');
    } catch (error) {
      db.exec('ROLLBACK');
      throw error;
    }
  }

  function save(current: ServiceState): void {
    const changed: [string, string][] = [];
    for (const [name, slice] of Object.entries(current as unknown as Slices)) {
      const text = JSON.stringify(slice);
      if (written.get(name) !== text) changed.push([name, text]);
    }
    if (changed.length === 0) return;
    try {
      write(changed);
    } catch (error) {
      for (const [name] of changed) {
        const text = kept.get(name);
        if (text !== undefined) putBack((current as unknown as Slices)[name] as Slices, text);
      }
      throw error;
    }
    for (const [name, text] of changed) {
      written.set(name, text);
      kept.set(name, text);
    }
  }

  return { state, save, close: () => db.close() };
}

/**
 * Puts a slice back as the text describes, in place: routes keep references to the slice objects.
 */
function putBack(slice: Slices, text: string): void {
  for (const key of Object.keys(slice)) delete slice[key];
  Object.assign(slice, JSON.parse(text) as Slices);
}

/**
 * The key that seals the secrets kept in the state file, made once and kept beside it, readable
 * by the user alone: without it a sealed secret would not open after a restart.
 */
export function keptMasterKey(folder: string): string {
  privateFolder(folder);
  const file = path.join(folder, 'master-key');
  privateFile(file);
  const kept = readFileSync(file, 'utf8').trim();
  if (kept !== '') return kept;
  const made = randomBytes(32).toString('base64url');
  writeFileSync(file, made + '\n', { mode: 0o600 });
  return made;
}
