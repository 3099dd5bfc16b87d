// The stand-in's whole state, in memory: accounts, devices, sessions and the
// short-lived tokens that go with them. Nothing is written to disk.
import { randomUUID } from 'node:crypto';
import type { DevOutboxMail } from '../../contract';
import { randomToken } from './secrets';

export interface User {
  id: string;
  email: string;
  passwordHash: string;
  verified: boolean;
  isAdmin: boolean;
  /** Base32 key once two-factor is on. */
  totpSecret: string | null;
  /** Key handed out by enrolment, waiting for its first code. */
  pendingTotpSecret: string | null;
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

interface AccessGrant {
  userId: string;
  sessionId: string;
  expires: number;
}

interface RefreshEntry {
  sessionId: string;
  used: boolean;
}

interface StepUpGrant {
  userId: string;
  expires: number;
}

interface MailToken {
  userId: string;
  purpose: 'verify_email' | 'reset_password';
  expires: number;
}

export interface IssuedTokens {
  access_token: string;
  refresh_token: string;
  device_id: string;
}

export interface Lifetimes {
  accessSeconds: number;
  refreshSeconds: number;
  stepUpSeconds: number;
}

export class Store {
  readonly users = new Map<string, User>();
  readonly devices = new Map<string, Device>();
  readonly sessions = new Map<string, SessionRecord>();
  private readonly byEmail = new Map<string, string>();
  private readonly access = new Map<string, AccessGrant>();
  private readonly refresh = new Map<string, RefreshEntry>();
  private readonly stepUps = new Map<string, StepUpGrant>();
  private readonly mailTokens = new Map<string, MailToken>();
  /** Newest first. */
  readonly outbox: DevOutboxMail[] = [];

  constructor(
    private readonly lifetimes: Lifetimes,
    private readonly now: () => number,
  ) {}

  // -- accounts

  addUser(email: string, passwordHash: string, verified = false): User {
    const user: User = {
      id: randomUUID(),
      email,
      passwordHash,
      verified,
      isAdmin: false,
      totpSecret: null,
      pendingTotpSecret: null,
      createdAt: this.now(),
    };
    this.users.set(user.id, user);
    this.byEmail.set(email, user.id);
    return user;
  }

  userByEmail(email: string): User | undefined {
    const id = this.byEmail.get(email.trim().toLowerCase());
    return id ? this.users.get(id) : undefined;
  }

  // -- e-mail links

  /** Issues a one-time link token and puts the mail in the outbox. */
  mail(user: User, purpose: MailToken['purpose'], lifetimeSeconds: number): string {
    const token = randomToken(24);
    this.mailTokens.set(token, { userId: user.id, purpose, expires: this.now() + lifetimeSeconds * 1000 });
    this.outbox.unshift({ template: purpose, to: user.email, payload: { token } });
    return token;
  }

  /** Spends a link token; undefined when it is unknown, spent, expired or of another purpose. */
  spendMailToken(token: string, purpose: MailToken['purpose']): User | undefined {
    const entry = this.mailTokens.get(token);
    if (!entry || entry.purpose !== purpose) return undefined;
    this.mailTokens.delete(token);
    if (entry.expires <= this.now()) return undefined;
    return this.users.get(entry.userId);
  }

  // -- devices and sessions

  /** The caller's device when it is this user's, else a new one. */
  deviceFor(user: User, deviceId: string | null, label: string): Device {
    const known = deviceId ? this.devices.get(deviceId) : undefined;
    const device =
      known && known.userId === user.id ? known : { id: randomUUID(), userId: user.id, label, lastSeen: 0 };
    device.label = label;
    device.lastSeen = this.now();
    this.devices.set(device.id, device);
    return device;
  }

  startSession(user: User, device: Device): IssuedTokens {
    const session: SessionRecord = {
      id: randomUUID(),
      userId: user.id,
      deviceId: device.id,
      revoked: false,
      refreshExpires: this.now() + this.lifetimes.refreshSeconds * 1000,
    };
    this.sessions.set(session.id, session);
    return this.issue(session);
  }

  private issue(session: SessionRecord): IssuedTokens {
    const accessToken = randomToken();
    const refreshToken = randomToken();
    this.access.set(accessToken, {
      userId: session.userId,
      sessionId: session.id,
      expires: this.now() + this.lifetimes.accessSeconds * 1000,
    });
    this.refresh.set(refreshToken, { sessionId: session.id, used: false });
    return { access_token: accessToken, refresh_token: refreshToken, device_id: session.deviceId };
  }

  /**
   * Trades a refresh token for new tokens. A token is good once: showing a
   * spent one again ends its whole session, since someone else may hold it.
   */
  rotate(refreshToken: string): IssuedTokens | undefined {
    const entry = this.refresh.get(refreshToken);
    const session = entry ? this.sessions.get(entry.sessionId) : undefined;
    if (!entry || !session || session.revoked) return undefined;
    if (entry.used || session.refreshExpires <= this.now()) {
      session.revoked = true;
      return undefined;
    }
    entry.used = true;
    const device = this.devices.get(session.deviceId);
    if (device) device.lastSeen = this.now();
    session.refreshExpires = this.now() + this.lifetimes.refreshSeconds * 1000;
    return this.issue(session);
  }

  /** Ends the session a refresh token belongs to, spent or not. */
  endSessionOf(refreshToken: string): void {
    const entry = this.refresh.get(refreshToken);
    const session = entry ? this.sessions.get(entry.sessionId) : undefined;
    if (session) session.revoked = true;
  }

  endSessionsOf(user: User): void {
    for (const session of this.sessions.values()) if (session.userId === user.id) session.revoked = true;
  }

  /** The user and session behind an access token that is still good. */
  authenticate(accessToken: string): { user: User; session: SessionRecord } | undefined {
    const grant = this.access.get(accessToken);
    if (!grant) return undefined;
    if (grant.expires <= this.now()) {
      this.access.delete(accessToken);
      return undefined;
    }
    const session = this.sessions.get(grant.sessionId);
    const user = this.users.get(grant.userId);
    if (!session || session.revoked || !user) return undefined;
    return { user, session };
  }

  // -- step-up

  grantStepUp(user: User): { step_up_token: string; expires_in: number } {
    const token = randomToken();
    this.stepUps.set(token, { userId: user.id, expires: this.now() + this.lifetimes.stepUpSeconds * 1000 });
    return { step_up_token: token, expires_in: this.lifetimes.stepUpSeconds };
  }

  hasStepUp(user: User, token: string): boolean {
    const grant = this.stepUps.get(token);
    return grant !== undefined && grant.userId === user.id && grant.expires > this.now();
  }
}
