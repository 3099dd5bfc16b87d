// Tries of a secret (a password, an authenticator code, a confirmation) counted per account and
// per address: a few failures are let through, then the caller waits out the minute, and past a
// day's allowance the account or address is refused until that day's count lapses. Only failures
// count. The counts live in memory, so a restart forgets them.
import type { FastifyRequest } from 'fastify';
import { RateLimiterMemory, RateLimiterRes } from 'rate-limiter-flexible';
import { FailedAttempt, HttpError } from './errors';

const MINUTE = 60;
const DAY = 24 * 3600;

interface Allowance {
  /** Failures let through within the window; the next try is refused until the window ends. */
  points: number;
  /** The window, in seconds, from the first try in it. */
  duration: number;
}

/**
 * Twenty failed codes a day leave an authenticator code's one-in-a-million odds (three steps
 * count) at about one in fifty over a year. An address may serve several people, so it gets more.
 */
const ACCOUNT_ALLOWANCES: readonly Allowance[] = [
  { points: 5, duration: MINUTE },
  { points: 20, duration: DAY },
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

function tooManyAttempts(seconds: number): HttpError {
  return new HttpError(429, `Too many failed attempts. Wait ${wait(seconds)}, then try again.`, { 'Retry-After': String(seconds) });
}

interface Counter {
  limiter: RateLimiterMemory;
  key: string;
}

export class Attempts {
  private readonly account = ACCOUNT_ALLOWANCES.map((allowance, tier) => new RateLimiterMemory({ keyPrefix: `account${tier}`, ...allowance }));
  private readonly address = ADDRESS_ALLOWANCES.map((allowance, tier) => new RateLimiterMemory({ keyPrefix: `address${tier}`, ...allowance }));

  /**
   * Runs one try of a secret of the account with this address (its e-mail address) from the
   * caller's address. A refusal of the kind FailedAttempt counts against both; success and any
   * other refusal leave no trace. Refused with 429 and Retry-After while either is over its allowance.
   */
  async attempt<T>(request: FastifyRequest, account: string, run: () => Promise<T>): Promise<T> {
    const counters: Counter[] = [
      ...this.account.map((limiter) => ({ limiter, key: account.trim().toLowerCase() })),
      ...this.address.map((limiter) => ({ limiter, key: request.ip })),
    ];
    // Each try takes its point before it runs, so tries sent together cannot all pass before the
    // first of them has failed; the points go back unless the try fails.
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
      await giveBack(counters);
      throw tooManyAttempts(waitSeconds);
    }
    try {
      const result = await run();
      await giveBack(counters);
      return result;
    } catch (error) {
      if (!(error instanceof FailedAttempt)) await giveBack(counters);
      throw error;
    }
  }
}

async function giveBack(counters: Counter[]): Promise<void> {
  for (const { limiter, key } of counters) {
    // A window that ended meanwhile has nothing to give back to; a point returned to it would
    // start the next one with a free try.
    const held = await limiter.get(key);
    if (held && held.msBeforeNext > 0 && held.consumedPoints > 0) await limiter.reward(key);
  }
}
