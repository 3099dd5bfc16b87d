// The demo accounts of a service a person starts with --dev: made once, with random passwords
// kept beside the state in a file only the user can read, and shown at every start.
import { randomBytes } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import type { FastifyInstance } from 'fastify';
import { hashPassword, verifyPassword } from './secrets';
import type { User } from './store';
import { seedPracticeConnection } from './domain/accounts';
import { seedDemoHistory } from './domain/demoHistory';

export const DEMO_EMAIL = 'demo@morlesk.test';
export const OPERATOR_EMAIL = 'operator@morlesk.test';

/** Gives a newly made demo account something to look at. Runs once, when the account is made. */
export type DemoSeeder = (app: FastifyInstance, user: User) => void | Promise<void>;

/** Each feature adds its seeder in its own section (a practice broker connection, a sample strategy, ...). */
export const DEMO_SEEDERS: DemoSeeder[] = [
  // --- brokers
  (app, user) => {
    seedPracticeConnection(app.service.state, user.id, app.service.now());
  },
  // --- strategies, and the practice account's history they made
  (app, user) => {
    seedDemoHistory(app.service, user.id);
  },
  // --- portfolio
  // --- research
  // --- news
];

export interface DemoAccount {
  email: string;
  password: string;
  /** False when the password was changed in the application since it was made. */
  passwordKept: boolean;
}

export interface DemoAccounts {
  demo: DemoAccount;
  operator: DemoAccount;
}

type KeptPasswords = Partial<Record<'demo' | 'operator', { email: string; password: string }>>;

function readKept(file: string): KeptPasswords {
  try {
    return JSON.parse(readFileSync(file, 'utf8')) as KeptPasswords;
  } catch {
    return {};
  }
}

/** Written whole under another name first, so a crash never leaves half a file. */
function writeKept(file: string, kept: KeptPasswords): void {
  const partial = `${file}.partial`;
  writeFileSync(partial, `${JSON.stringify(kept, null, 2)}\n`, { mode: 0o600 });
  renameSync(partial, file);
}

const newPassword = () => randomBytes(12).toString('base64url');

/**
 * The demo account and the operator account, made (or given a new password, when theirs was
 * lost) as needed; `file` keeps their passwords. Feature seeders run for a new demo account.
 * The caller writes the state to disk afterwards.
 */
export async function ensureDemoAccounts(app: FastifyInstance, file: string, seeders: DemoSeeder[] = DEMO_SEEDERS): Promise<DemoAccounts> {
  const { store } = app.service;
  const kept = readKept(file);
  let changed = false;

  async function ensure(role: 'demo' | 'operator', email: string): Promise<DemoAccount> {
    const known = kept[role]?.email === email ? kept[role]?.password : undefined;
    let user = store.userByEmail(email);
    if (user && known !== undefined) {
      return { email, password: known, passwordKept: await verifyPassword(known, user.passwordHash) };
    }
    const password = newPassword();
    if (user) {
      store.setPassword(user, await hashPassword(password));
    } else {
      user = store.addUser(email, await hashPassword(password), true);
      user.isAdmin = role === 'operator';
      if (role === 'demo') for (const seed of seeders) await seed(app, user);
    }
    kept[role] = { email, password };
    changed = true;
    return { email, password, passwordKept: true };
  }

  const accounts = { demo: await ensure('demo', DEMO_EMAIL), operator: await ensure('operator', OPERATOR_EMAIL) };
  if (changed) writeKept(file, kept);
  return accounts;
}
