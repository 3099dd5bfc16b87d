// The operator console and the service's health.
import * as v from 'valibot';
import { blank, figure, figureOrNull, flag, mapOf, maybeFigure } from './fields';
import { SecurityEvent } from './identity';

// ---------------------------------------------------------------------------
// Service health.

export const Health = v.object({ status: v.literal('ok'), version: v.string() });
export type Health = v.InferOutput<typeof Health>;

// ---------------------------------------------------------------------------
// Operator console.

/** A background worker as the overview reports it. */
export const WorkerStatus = v.object({
  /** A status word: "ok", "unknown", "never_run" or any word that means trouble (a missing one too). */
  status: blank,
  /** Seconds since the worker was last seen. */
  age_s: figureOrNull,
});
export type WorkerStatus = v.InferOutput<typeof WorkerStatus>;

/** The service's calls to one outside provider. */
export const ProviderCalls = v.object({
  status: blank,
  ok: figure,
  fail: figure,
  /** Average call time in milliseconds; 0 or absent when there is none. */
  avg_ms: maybeFigure,
});
export type ProviderCalls = v.InferOutput<typeof ProviderCalls>;

/** Shown unchanged: a count, or the service's own words for one it cannot give. */
const countOrText = v.nullish(v.union([v.number(), v.string()]), 'n/a');

/**
 * What the console cannot say without is required: the alerts ("All systems normal." is a claim),
 * the halt, whether the database answers, the provider calls ("No calls yet." is a claim) and the
 * recent events ("None." is a claim). Every other figure reads "n/a" when it is missing.
 */
export const AdminOverview = v.object({
  alerts: v.array(v.string()),
  trading: v.object({
    global_halt: v.boolean(),
    tenants: figure,
    active_strategies: figure,
    open_unreconciled_orders: figure,
  }),
  database: v.object({ ok: v.boolean(), latency_ms: figure, dialect: blank }),
  workers: mapOf(WorkerStatus),
  providers: v.object({ calls: v.record(v.string(), ProviderCalls) }),
  email: v.nullish(
    v.object({
      provider: blank,
      /** "ok" or a word that means trouble. */
      queue_health: blank,
      queued: figure,
      sent_total: figure,
      sent_24h: figure,
      failed: figure,
      delivered_bounced: countOrText,
      opens_clicks: countOrText,
    }),
    {},
  ),
  /** Security events of the last 24 hours by code ("auth.", "risk." or "admin." namespaced). */
  security_24h: mapOf(v.number()),
  /** A layer not reported is shown as not known, neither on nor off. */
  cloudflare: v.nullish(
    v.object({
      origin_lock: v.nullish(v.boolean()),
      trusted_ip: v.nullish(v.boolean()),
      access: v.nullish(v.boolean()),
      turnstile: v.nullish(v.boolean()),
    }),
    {},
  ),
  recent_security_events: v.array(SecurityEvent),
});
export type AdminOverview = v.InferOutput<typeof AdminOverview>;

/**
 * Whether an X bearer token is stored; `hint` lets the operator recognise it, the token never
 * leaves. Without a stored token there is nothing to recognise, so the hint may be null.
 */
export const NewsSourcesStatus = v.object({
  x: v.object({ configured: v.boolean(), hint: v.nullish(v.string(), null) }),
});
export type NewsSourcesStatus = v.InferOutput<typeof NewsSourcesStatus>;

export const XTokenUpdate = v.object({ bearer_token: v.string() });
export type XTokenUpdate = v.InferOutput<typeof XTokenUpdate>;

export const SourceHealth = v.object({
  ok: figure,
  failed: figure,
  last_error: v.nullish(v.string(), null),
  /** ISO-8601 date and time of the last success. */
  last_ok: v.nullish(v.string(), null),
});
export type SourceHealth = v.InferOutput<typeof SourceHealth>;

export const IntelSourcesStatus = v.object({
  configured: v.record(v.string(), v.boolean()),
  health: mapOf(SourceHealth),
  notes: mapOf(v.string()),
});
export type IntelSourcesStatus = v.InferOutput<typeof IntelSourcesStatus>;

export const SetupItem = v.object({
  id: blank,
  title: blank,
  /** Anything but true shows the item as still to do. */
  done: flag,
  /** Where the item is set up. */
  where: blank,
});
export type SetupItem = v.InferOutput<typeof SetupItem>;

export const SetupChecklist = v.object({
  done: figure,
  total: figure,
  items: v.array(SetupItem),
});
export type SetupChecklist = v.InferOutput<typeof SetupChecklist>;
