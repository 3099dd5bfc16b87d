// Accounts, devices, sessions and tokens: the operations on the state's identity slice.
// The store keeps nothing of its own; everything lives in the state object it is given.
import { randomUUID } from 'node:crypto';
import type { DevOutboxMail } from '../../contract';
import { unseal, type SealedText } from './sealed';
import { randomToken, tokenKey } from './secrets';
import { own, type ServiceState } from './state';
import type { Device, IdentityState, MailToken, SessionRecord, User } from './state/identity';
import { matchTotpStep } from './totp';

export type { Device, SessionRecord, User } from './state/identity';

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

/** What became of an authenticator code. */
export type CodeCheck = 'accepted' | 'wrong' | 'used';

export class Store {
  constructor(
    readonly state: ServiceState,
    private readonly lifetimes: Lifetimes,
    private readonly now: () => number,
  ) {}

  get identity(): IdentityState {
    return this.state.identity;
  }

  // -- accounts

  addUser(email: string, passwordHash: string, verified = false): User {
    const address = email.trim().toLowerCase();
    const user: User = {
      id: randomUUID(),
      email: address,
      passwordHash,
      verified,
      isAdmin: false,
      totpSecret: null,
      pendingTotpSecret: null,
      createdAt: this.now(),
    };
    this.identity.users[user.id] = user;
    return user;
  }

  userById(id: string): User | undefined {
    return own(this.identity.users, id);
  }

  userByEmail(email: string): User | undefined {
    const address = email.trim().toLowerCase();
    return this.allUsers().find((user) => user.email === address);
  }

  allUsers(): User[] {
    return Object.values(this.identity.users);
  }

  /**
   * Gives the account a new password. Every reset link it was sent ends: each was sent to
   * replace the password it had then.
   */
  setPassword(user: User, passwordHash: string): void {
    user.passwordHash = passwordHash;
    for (const [key, link] of Object.entries(this.identity.mailTokens)) {
      if (link.userId === user.id && link.purpose === 'reset_password') delete this.identity.mailTokens[key];
    }
    // Their mails leave the outbox with them.
    this.prune();
  }

  /**
   * Checks an authenticator code against a sealed key. A code counts once: neither it nor an
   * older one is accepted again for this account, so a code seen over someone's shoulder is
   * worthless. A key that no master key at hand opens accepts no code.
   */
  checkCode(user: User, sealedKey: SealedText, code: string): CodeCheck {
    const secret = unseal(sealedKey);
    if (secret === null) return 'wrong';
    const step = matchTotpStep(secret, code, this.now());
    if (step === null) return 'wrong';
    if (user.lastTotpStep !== undefined && step <= user.lastTotpStep) return 'used';
    user.lastTotpStep = step;
    return 'accepted';
  }

  // -- e-mail links

  /** Issues a one-time link token and puts the mail in the outbox. */
  mail(user: User, purpose: MailToken['purpose'], lifetimeSeconds: number): string {
    this.prune();
    const token = randomToken(24);
    this.identity.mailTokens[tokenKey(token)] = { userId: user.id, purpose, expires: this.now() + lifetimeSeconds * 1000 };
    this.identity.outbox.unshift({ template: purpose, to: user.email, payload: { token } });
    return token;
  }

  /** Whose a link token is, without spending it; undefined when it is unknown, spent, expired or of another purpose. */
  mailTokenHolder(token: string, purpose: MailToken['purpose']): User | undefined {
    const entry = own(this.identity.mailTokens, tokenKey(token));
    if (!entry || entry.purpose !== purpose || entry.expires <= this.now()) return undefined;
    return this.userById(entry.userId);
  }

  /** Spends a link token; undefined when it is unknown, spent, expired or of another purpose. */
  spendMailToken(token: string, purpose: MailToken['purpose']): User | undefined {
    const holder = this.mailTokenHolder(token, purpose);
    const key = tokenKey(token);
    // An expired link is spent all the same, and its mail leaves the outbox.
    if (own(this.identity.mailTokens, key)?.purpose === purpose) {
      delete this.identity.mailTokens[key];
      this.identity.outbox = this.identity.outbox.filter((mail) => mail.payload.token !== token);
    }
    return holder;
  }

  /** The mails sent to an address whose links still work, newest first. */
  outboxFor(address: string): DevOutboxMail[] {
    const to = address.trim().toLowerCase();
    return this.identity.outbox.filter((mail) => mail.to === to);
  }

  // -- devices and sessions

  /** The caller's device when it is this user's, else a new one. */
  deviceFor(user: User, deviceId: string | null, label: string): Device {
    const known = deviceId ? own(this.identity.devices, deviceId) : undefined;
    const device = known && known.userId === user.id ? known : { id: randomUUID(), userId: user.id, label, lastSeen: 0 };
    device.label = label;
    device.lastSeen = this.now();
    this.identity.devices[device.id] = device;
    return device;
  }

  deviceById(id: string): Device | undefined {
    return own(this.identity.devices, id);
  }

  /** The user's devices that hold a session still good. */
  liveDevicesOf(user: User): Device[] {
    const live = new Set(
      Object.values(this.identity.sessions)
        .filter((s) => s.userId === user.id && !s.revoked && s.refreshExpires > this.now())
        .map((s) => s.deviceId),
    );
    return Object.values(this.identity.devices).filter((d) => d.userId === user.id && live.has(d.id));
  }

  /** Ends every session on a device and forgets the device. */
  signOutDevice(device: Device): void {
    for (const session of Object.values(this.identity.sessions)) {
      if (session.deviceId === device.id && session.userId === device.userId) session.revoked = true;
    }
    delete this.identity.devices[device.id];
  }

  startSession(user: User, device: Device): IssuedTokens {
    const session: SessionRecord = {
      id: randomUUID(),
      userId: user.id,
      deviceId: device.id,
      revoked: false,
      refreshExpires: this.now() + this.lifetimes.refreshSeconds * 1000,
    };
    this.identity.sessions[session.id] = session;
    return this.issue(session);
  }

  private issue(session: SessionRecord): IssuedTokens {
    this.prune();
    const accessToken = randomToken();
    const refreshToken = randomToken();
    this.identity.access[tokenKey(accessToken)] = {
      userId: session.userId,
      sessionId: session.id,
      expires: this.now() + this.lifetimes.accessSeconds * 1000,
    };
    this.identity.refresh[tokenKey(refreshToken)] = {
      sessionId: session.id,
      used: false,
      expires: this.now() + this.lifetimes.refreshSeconds * 1000,
    };
    return { access_token: accessToken, refresh_token: refreshToken, device_id: session.deviceId };
  }

  /**
   * Trades a refresh token for new tokens. A token is good once: showing a
   * spent one again ends its whole session, since someone else may hold it.
   */
  rotate(refreshToken: string): IssuedTokens | undefined {
    const entry = own(this.identity.refresh, tokenKey(refreshToken));
    const session = entry ? own(this.identity.sessions, entry.sessionId) : undefined;
    if (!entry || !session || session.revoked) return undefined;
    if (entry.used || session.refreshExpires <= this.now()) {
      session.revoked = true;
      return undefined;
    }
    entry.used = true;
    const device = this.deviceById(session.deviceId);
    if (device) device.lastSeen = this.now();
    session.refreshExpires = this.now() + this.lifetimes.refreshSeconds * 1000;
    return this.issue(session);
  }

  /** Ends the session a refresh token belongs to, spent or not. */
  endSessionOf(refreshToken: string): void {
    const entry = own(this.identity.refresh, tokenKey(refreshToken));
    const session = entry ? own(this.identity.sessions, entry.sessionId) : undefined;
    if (session) session.revoked = true;
  }

  endSessionsOf(user: User): void {
    for (const session of Object.values(this.identity.sessions)) if (session.userId === user.id) session.revoked = true;
  }

  /** The user and session behind an access token that is still good. */
  authenticate(accessToken: string): { user: User; session: SessionRecord } | undefined {
    const key = tokenKey(accessToken);
    const grant = own(this.identity.access, key);
    if (!grant) return undefined;
    if (grant.expires <= this.now()) {
      delete this.identity.access[key];
      return undefined;
    }
    const session = own(this.identity.sessions, grant.sessionId);
    const user = this.userById(grant.userId);
    if (!session || session.revoked || !user) return undefined;
    return { user, session };
  }

  // -- step-up

  grantStepUp(user: User): { step_up_token: string; expires_in: number } {
    this.prune();
    const token = randomToken();
    this.identity.stepUps[tokenKey(token)] = { userId: user.id, expires: this.now() + this.lifetimes.stepUpSeconds * 1000 };
    return { step_up_token: token, expires_in: this.lifetimes.stepUpSeconds };
  }

  hasStepUp(user: User, token: string): boolean {
    const grant = own(this.identity.stepUps, tokenKey(token));
    return grant !== undefined && grant.userId === user.id && grant.expires > this.now();
  }

  // -- housekeeping

  /**
   * Forgets what can no longer be used: lapsed grants and links, ended sessions with their
   * tokens, and spent refresh tokens once they would have lapsed anyway. Runs whenever
   * something new is issued, so the state grows with live sessions, not with use.
   */
  prune(): void {
    const now = this.now();
    const id = this.identity;
    for (const [key, session] of Object.entries(id.sessions)) {
      if (session.revoked || session.refreshExpires <= now) delete id.sessions[key];
    }
    for (const [key, grant] of Object.entries(id.access)) {
      if (grant.expires <= now || !Object.hasOwn(id.sessions, grant.sessionId)) delete id.access[key];
    }
    for (const [key, entry] of Object.entries(id.refresh)) {
      if (!Object.hasOwn(id.sessions, entry.sessionId) || (entry.used && entry.expires <= now)) delete id.refresh[key];
    }
    for (const [key, grant] of Object.entries(id.stepUps)) {
      if (grant.expires <= now) delete id.stepUps[key];
    }
    for (const [key, link] of Object.entries(id.mailTokens)) {
      if (link.expires <= now) delete id.mailTokens[key];
    }
    id.outbox = id.outbox.filter((mail) => mail.payload.token !== undefined && Object.hasOwn(id.mailTokens, tokenKey(mail.payload.token)));
  }
}
