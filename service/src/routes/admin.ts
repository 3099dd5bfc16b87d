// The operator's view of the service (health, alerts, security activity) and the global trading
// halt. Every route here is for operators only; resuming trading also needs a fresh confirmation.
import { AdminOverview, type ProviderCalls, type SecurityEvent, type WorkerStatus } from '../../../contract';
import { NoContent, type Routes } from '../schema';
import type { ServiceState } from '../state';
import type { Store } from '../store';
import { recordEvent, settingsState } from '../domain/accountSettings';
import { runningStrategyCount } from '../domain/bot';

const DAY_MS = 24 * 3600 * 1000;
const RECENT_EVENTS = 20;
/** Listed even at zero: the codes an operator watches for. */
const WATCHED_CODES = ['admin.trading_halt', 'admin.trading_resume', 'risk.kill_switch_on'];

export const HALT_ALERT = 'Trading is halted for every user: new buy orders are refused until an operator resumes.';
export const NO_MASTER_KEY_ALERT = 'QUIL_MASTER_KEYS is not set: stored secrets cannot be read after a restart.';

/** Security events of the last day, by code: the watched codes first, then the others by name. */
function securityCounts(store: Store, nowMs: number): Record<string, number> {
  const counts: Record<string, number> = Object.fromEntries(WATCHED_CODES.map((code) => [code, 0]));
  const since = nowMs - DAY_MS;
  const recent = settingsState(store).events.filter((event) => Date.parse(event.ts) > since);
  for (const code of recent.map((event) => event.action).sort()) counts[code] = (counts[code] ?? 0) + 1;
  return counts;
}

function recentEvents(store: Store): SecurityEvent[] {
  return settingsState(store)
    .events.slice(0, RECENT_EVENTS)
    .map(({ ts, action, ip }) => ({ ts, action, ip }));
}

function providerCalls(state: ServiceState): Record<string, ProviderCalls> {
  return Object.fromEntries(
    Object.entries(state.admin.provider_calls).map(([name, tally]) => {
      const calls = tally.ok + tally.fail;
      const status = tally.fail === 0 ? 'ok' : tally.ok === 0 ? 'down' : 'degraded';
      return [name, { status, ok: tally.ok, fail: tally.fail, avg_ms: calls > 0 ? Math.round(tally.total_ms / calls) : 0 }];
    }),
  );
}

function workers(state: ServiceState, nowMs: number, telegram: boolean): Record<string, WorkerStatus> {
  const successes = Object.values(state.admin.source_health)
    .map((health) => (health.last_ok ? Date.parse(health.last_ok) : NaN))
    .filter((ms) => Number.isFinite(ms));
  const lastFetch = successes.length > 0 ? Math.max(...successes) : null;
  return {
    engine: { status: state.admin.global_halt ? 'halted' : 'ok', age_s: null },
    news_fetcher: lastFetch === null ? { status: 'never_run', age_s: null } : { status: 'ok', age_s: (nowMs - lastFetch) / 1000 },
    telegram_bot: { status: telegram ? 'ok' : 'never_run', age_s: null },
  };
}

function alerts(state: ServiceState, calls: Record<string, ProviderCalls>): string[] {
  const list: string[] = [];
  if (state.admin.global_halt) list.push(HALT_ALERT);
  for (const [name, provider] of Object.entries(calls)) {
    const error = state.admin.provider_calls[name]?.last_error;
    if (provider.status !== 'ok') {
      list.push(`${name} is failing: ${provider.fail} of ${provider.ok + provider.fail} calls failed${error ? ` (last error: ${error})` : ''}.`);
    }
  }
  if (!process.env.QUIL_MASTER_KEYS?.trim()) list.push(NO_MASTER_KEY_ALERT);
  return list;
}

/** How long writing the whole state out takes, which is what every change costs. */
function databaseLatency(state: ServiceState): number {
  const started = performance.now();
  JSON.stringify(state);
  return Math.round((performance.now() - started) * 100) / 100;
}

export const adminRoutes: Routes = async (app) => {
  const { store, state, now, dev } = app.service;
  const telegram = Boolean(process.env.TELEGRAM_BOT_TOKEN?.trim()) || dev;
  const done = { response: { 204: NoContent } };

  app.get('/api/v1/admin/overview', { config: { guard: 'operator' }, schema: { response: { 200: AdminOverview } } }, async () => {
    const calls = providerCalls(state);
    return {
      alerts: alerts(state, calls),
      trading: {
        global_halt: state.admin.global_halt,
        tenants: store.allUsers().length,
        active_strategies: runningStrategyCount(state),
        // Every order the stand-in places fills at once, so none is left for the broker to confirm.
        open_unreconciled_orders: 0,
      },
      database: { ok: true, latency_ms: databaseLatency(state), dialect: 'memory' },
      workers: workers(state, now(), telegram),
      providers: { calls },
      // The stand-in sends no mail: every mail waits in the local queue (the development outbox).
      email: {
        provider: 'local queue',
        queue_health: 'ok',
        queued: state.identity.outbox.length,
        sent_total: 0,
        sent_24h: 0,
        failed: 0,
        delivered_bounced: 'n/a',
        opens_clicks: 'n/a',
      },
      security_24h: securityCounts(store, now()),
      // Nothing stands in front of the stand-in: it listens on the loopback address only.
      cloudflare: { origin_lock: false, trusted_ip: false, access: false, turnstile: false },
      recent_security_events: recentEvents(store),
    };
  });

  app.post('/api/v1/admin/trading/halt', { config: { guard: 'operator' }, schema: done }, async (request, reply) => {
    const { user } = request.caller;
    if (!state.admin.global_halt) {
      state.admin.global_halt = true;
      recordEvent(store, user.id, 'admin.trading_halt', request.ip, now());
    }
    reply.status(204);
  });

  app.post('/api/v1/admin/trading/resume', { config: { guard: 'operator', stepUp: true }, schema: done }, async (request, reply) => {
    const { user } = request.caller;
    if (state.admin.global_halt) {
      state.admin.global_halt = false;
      recordEvent(store, user.id, 'admin.trading_resume', request.ip, now());
    }
    reply.status(204);
  });
};
