// Accounts, devices, sessions and the short-lived tokens that go with them.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change. Tokens are kept by their SHA-256
// (tokenKey in secrets.ts), never in the clear, and authenticator keys sealed (sealed.ts).
import type { DevOutboxMail } from '../../../contract';
import { seal, type SealedText } from '../sealed';

export interface User {
  id: string;
  email: string;
  /** Empty for accounts made through Google, which have no password. */
  passwordHash: string;
  verified: boolean;
  isAdmin: boolean;
  /** The authenticator key, sealed, once two-factor is on. */
  totpSecret: SealedText | null;
  /** The key handed out by enrolment, sealed, waiting for its first code. */
  pendingTotpSecret: SealedText | null;
  /** The time step of the last authenticator code accepted, so no code counts twice. */
  lastTotpStep?: number;
  createdAt: number;
  /** The Google account this one signs in with, once it has. */
  googleSubject?: string;
}

export interface Device {
  id: string;
  userId: string;
  label: string;
  lastSeen: number;
}

/** One signed-in session: a chain of refresh tokens, each used once. */
export interface SessionRecord {
  id: string;
  userId: string;
  deviceId: string;
  revoked: boolean;
  refreshExpires: number;
}

export interface AccessGrant {
  userId: string;
  sessionId: string;
  expires: number;
}

export interface RefreshEntry {
  sessionId: string;
  used: boolean;
  /** After this a spent token is forgotten: it would no longer have been good anyway. */
  expires: number;
}

export interface StepUpGrant {
  userId: string;
  expires: number;
}

export interface MailToken {
  userId: string;
  purpose: 'verify_email' | 'reset_password';
  expires: number;
}

export interface IdentityState {
  users: Record<string, User>;
  devices: Record<string, Device>;
  sessions: Record<string, SessionRecord>;
  access: Record<string, AccessGrant>;
  refresh: Record<string, RefreshEntry>;
  stepUps: Record<string, StepUpGrant>;
  mailTokens: Record<string, MailToken>;
  /** The mails the service would have sent, newest first, while their links still work. */
  outbox: DevOutboxMail[];
}

export function createIdentityState(): IdentityState {
  return { users: {}, devices: {}, sessions: {}, access: {}, refresh: {}, stepUps: {}, mailTokens: {}, outbox: [] };
}

/** Seals the authenticator keys that an older version of the service kept in the clear. */
export function sealPlainKeys(identity: IdentityState): void {
  for (const user of Object.values(identity.users)) {
    const kept = user as unknown as Record<'totpSecret' | 'pendingTotpSecret', unknown>;
    if (typeof kept.totpSecret === 'string') user.totpSecret = seal(kept.totpSecret);
    if (typeof kept.pendingTotpSecret === 'string') user.pendingTotpSecret = seal(kept.pendingTotpSecret);
  }
}
