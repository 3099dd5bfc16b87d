// The running service's state on disk: one SQLite file (Node's built-in node:sqlite) with a row
// per slice, each holding the slice as JSON. After each request the slices it changed are
// written in one transaction, before the answer goes out; when that fails, the state in memory
// is put back as last written, so no answer leaves a change behind that it did not report.
// A request makes its changes after its last wait (a password hash), so the slices changed when
// a save runs hold that request's changes alone: a failed save puts back no other request's.
import { randomBytes } from 'node:crypto';
import { chmodSync, closeSync, mkdirSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import path from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { createState, type ServiceState } from './state';
import { sealPlainKeys } from './state/identity';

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
  // What a write replaces is overwritten, not left in free pages: a key an older version kept in
  // the clear is gone from the file once it is written sealed.
  db.exec('PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; PRAGMA secure_delete = ON');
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
  // Keys an older version kept in the clear go to disk sealed with the next write.
  sealPlainKeys(state.identity);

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
        if (text !== undefined) putBack((current as unknown as Slices)[name] as Slices, JSON.parse(text) as Slices);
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
 * Puts a slice back as it was kept, in place down to each record: a request still under way
 * holds references to records (its caller's account), and what it changes after its wait must
 * land in the state, not in a copy the state no longer holds. A list's items come back as copies.
 */
function putBack(slice: Slices, kept: Slices): void {
  for (const key of Object.keys(slice)) if (!Object.hasOwn(kept, key)) delete slice[key];
  for (const [key, value] of Object.entries(kept)) {
    const current = Object.hasOwn(slice, key) ? slice[key] : undefined;
    if (isRecord(current) && isRecord(value)) putBack(current, value);
    else if (Array.isArray(current) && Array.isArray(value)) current.splice(0, current.length, ...(value as unknown[]));
    // Defined, not assigned: a key such as "__proto__" stays a key.
    else Object.defineProperty(slice, key, { value, writable: true, enumerable: true, configurable: true });
  }
}

const isRecord = (value: unknown): value is Slices => typeof value === 'object' && value !== null && !Array.isArray(value);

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
