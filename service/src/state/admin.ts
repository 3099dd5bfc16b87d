// The operator console: the global trading halt, the news-source token and what the service
// knows of its outside providers and intelligence sources.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.
import type { SourceHealth } from '../../../contract';
import type { SealedText } from '../sealed';

export interface ProviderTally {
  ok: number;
  fail: number;
  /** Sum of the call times, for the average. */
  total_ms: number;
  last_error: string | null;
}

export interface AdminState {
  /** Trading halted for everyone by an operator: no strategy starts, the engine reports it. */
  global_halt: boolean;
  /** The X bearer token of the news check, sealed; only `hint` is ever shown. */
  x_token: { sealed: SealedText; hint: string } | null;
  /** Calls to outside providers, by provider name. */
  provider_calls: Record<string, ProviderTally>;
  /** How each intelligence source has been doing, by source key. */
  source_health: Record<string, SourceHealth>;
}

export function createAdminState(): AdminState {
  return { global_halt: false, x_token: null, provider_calls: {}, source_health: {} };
}

/** Every call to an outside provider is counted here, so the operator sees which one fails. */
export function recordProviderCall(admin: AdminState, provider: string, ms: number, error: string | null = null): void {
  const tally = (admin.provider_calls[provider] ??= { ok: 0, fail: 0, total_ms: 0, last_error: null });
  if (error === null) tally.ok += 1;
  else {
    tally.fail += 1;
    tally.last_error = error;
  }
  tally.total_ms += ms;
}

/** Every fetch from an intelligence source is counted here. */
export function recordSourceFetch(admin: AdminState, source: string, nowMs: number, error: string | null = null): void {
  const health = (admin.source_health[source] ??= { ok: 0, failed: 0, last_error: null, last_ok: null });
  if (error === null) {
    health.ok += 1;
    health.last_ok = new Date(nowMs).toISOString();
  } else {
    health.failed += 1;
    health.last_error = error;
  }
}
