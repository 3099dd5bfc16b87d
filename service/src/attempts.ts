// Tries of a secret (a password, an authenticator code, a confirmation) counted per account and
// per address: a few failures are let through, then the caller waits out the minute, and past a
// day's allowance the account or address is refused until that day's count lapses. Only failures
// count: a success ends the account's run of them, and a completed reset ends its failed tries,
// the minute's and the day's. Requests for a reset link are counted the same way, each of them,
// since each sends a mail. The counts live in memory, so a restart forgets them.
import type { FastifyRequest } from 'fastify';
import { RateLimiterMemory, RateLimiterRes } from 'rate-limiter-flexible';
import { FailedAttempt, HttpError } from './errors';

const MINUTE = 60;
const DAY = 24 * 3600;

interface Allowance {
  /** Tries let through within the window; the next one is refused until the window ends. */
  points: number;
  /** The window, in seconds, from the first try in it. */
  duration: number;
  /** A success starts the count afresh, so it counts failures in a row. */
  endsWithSuccess?: boolean;
}

/**
 * A stranger who knows an address can spend its account's allowance, so past the minute's
 * slowing an account allows a hundred failures in a row, and a success starts the count afresh:
 * a few wrong tries cannot lock the owner out for the day. An address may serve several people,
 * so it gets more a minute, and a day's allowance of its own.
 */
const ACCOUNT_ALLOWANCES: readonly Allowance[] = [
  { points: 5, duration: MINUTE },
  { points: 100, duration: DAY, endsWithSuccess: true },
];
const ADDRESS_ALLOWANCES: readonly Allowance[] = [
  { points: 20, duration: MINUTE },
  { points: 100, duration: DAY },
];

function wait(seconds: number): string {
  const minutes = Math.max(1, Math.ceil(seconds / 60));
  if (minutes < 60) return minutes === 1 ? '1 minute' : `${minutes} minutes`;
  const hours = Math.ceil(minutes / 60);
  return hours === 1 ? '1 hour' : `${hours} hours`;
}

type Refusal = (seconds: number) => HttpError;

const tooManyAttempts: Refusal = (seconds) =>
  new HttpError(429, `Too many failed attempts. Wait ${wait(seconds)}, then try again.`, { 'Retry-After': String(seconds) });

// Nothing was tried and failed: the person only asked for links, so the refusal says so.
const tooManyResetLinks: Refusal = (seconds) =>
  new HttpError(429, `Too many reset links were asked for. Wait ${wait(seconds)}, then ask again.`, { 'Retry-After': String(seconds) });

interface Tier {
  limiter: RateLimiterMemory;
  endsWithSuccess: boolean;
}

interface Counter extends Tier {
  key: string;
}

/** One kind of try, counted per account and per address, apart from every other kind. */
class Tally {
  private readonly account: Tier[];
  private readonly address: Tier[];

  constructor(kind: string) {
    const limiters = (of: string, allowances: readonly Allowance[]): Tier[] =>
      allowances.map(({ points, duration, endsWithSuccess = false }, tier) => ({
        limiter: new RateLimiterMemory({ keyPrefix: `${kind}-${of}${tier}`, points, duration }),
        endsWithSuccess,
      }));
    this.account = limiters('account', ACCOUNT_ALLOWANCES);
    this.address = limiters('address', ADDRESS_ALLOWANCES);
  }

  /** The counters of a try for the account with this address (its e-mail address) from the caller's address. */
  of(request: FastifyRequest, account: string): Counter[] {
    return [...this.ofAccount(account), ...this.address.map((tier) => ({ ...tier, key: request.ip }))];
  }

  ofAccount(account: string): Counter[] {
    return this.account.map((tier) => ({ ...tier, key: account.trim().toLowerCase() }));
  }
}

export class Attempts {
  private readonly secrets = new Tally('secret');
  private readonly resetRequests = new Tally('reset');

  /**
   * Runs one try of a secret of the account with this address (its e-mail address) from the
   * caller's address. A refusal of the kind FailedAttempt counts against both; any other refusal
   * leaves no trace, and success ends the account's run of failures. Refused with 429 and
   * Retry-After while either is over its allowance.
   */
  async attempt<T>(request: FastifyRequest, account: string, run: () => Promise<T>): Promise<T> {
    const counters = this.secrets.of(request, account);
    await take(counters, tooManyAttempts);
    try {
      const result = await run();
      await settle(counters, true);
      return result;
    } catch (error) {
      if (!(error instanceof FailedAttempt)) await settle(counters, false);
      throw error;
    }
  }

  /**
   * Ends the run of failed tries of the account with this address, the minute's and the day's:
   * a completed reset proves its owner holds the mailbox. The callers' addresses keep their counts.
   */
  async endFailures(account: string): Promise<void> {
    for (const { limiter, key } of this.secrets.ofAccount(account)) await limiter.delete(key);
  }

  /**
   * Counts a request for a reset link to this address from the caller's address, whether or not
   * the address has an account, so the answer tells nothing of which ones do. Refused with 429
   * and Retry-After while either is over its allowance.
   */
  async resetRequest(request: FastifyRequest, account: string): Promise<void> {
    await take(this.resetRequests.of(request, account), tooManyResetLinks);
  }
}

/**
 * Takes a point of every counter, or none: tries sent together cannot all pass before the first
 * of them has been counted. Refused with 429 when any counter is over its allowance.
 */
async function take(counters: Counter[], refusal: Refusal): Promise<void> {
  let waitSeconds = 0;
  for (const { limiter, key } of counters) {
    try {
      await limiter.consume(key);
    } catch (refusal) {
      if (!(refusal instanceof RateLimiterRes)) throw refusal;
      waitSeconds = Math.max(waitSeconds, Math.ceil(refusal.msBeforeNext / 1000));
    }
  }
  if (waitSeconds > 0) {
    await settle(counters, false);
    throw refusal(waitSeconds);
  }
}

/** Gives back the points a try took; after a success, the counts that end with one start afresh. */
async function settle(counters: Counter[], succeeded: boolean): Promise<void> {
  for (const { limiter, key, endsWithSuccess } of counters) {
    if (succeeded && endsWithSuccess) {
      await limiter.delete(key);
      continue;
    }
    // A window that ended meanwhile has nothing to give back to; a point returned to it would
    // start the next one with a free try.
    const held = await limiter.get(key);
    if (held && held.msBeforeNext > 0 && held.consumedPoints > 0) await limiter.reward(key);
  }
}
