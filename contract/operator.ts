// The operator console and the service's health.
import type { SecurityEvent } from './identity';

// ---------------------------------------------------------------------------
// Service health.

export interface Health {
  status: 'ok';
  version: string;
}

// ---------------------------------------------------------------------------
// Operator console.

/** A background worker as the overview reports it. */
export interface WorkerStatus {
  /** A status word: "ok", "unknown", "never_run" or any word that means trouble. */
  status: string;
  /** Seconds since the worker was last seen. */
  age_s: number | null;
}

/** The service's calls to one outside provider. */
export interface ProviderCalls {
  status: string;
  ok: number;
  fail: number;
  /** Average call time in milliseconds; 0 or absent when there is none. */
  avg_ms?: number;
}

export interface AdminOverview {
  alerts: string[];
  trading: {
    global_halt: boolean;
    tenants: number;
    active_strategies: number;
    open_unreconciled_orders: number;
  };
  database: { ok: boolean; latency_ms: number; dialect: string };
  workers: Record<string, WorkerStatus>;
  providers: { calls: Record<string, ProviderCalls> };
  email: {
    provider: string;
    /** "ok" or a word that means trouble. */
    queue_health: string;
    queued: number;
    sent_total: number;
    sent_24h: number;
    failed: number;
    delivered_bounced: number | string;
    opens_clicks: number | string;
  };
  /** Security events of the last 24 hours by code ("auth.", "risk." or "admin." namespaced). */
  security_24h: Record<string, number>;
  cloudflare: { origin_lock: boolean; trusted_ip: boolean; access: boolean; turnstile: boolean };
  recent_security_events: SecurityEvent[];
}

/** Whether an X bearer token is stored; `hint` lets the operator recognise it, the token never leaves. */
export interface NewsSourcesStatus {
  x: { configured: boolean; hint: string };
}

export interface XTokenUpdate {
  bearer_token: string;
}

export interface SourceHealth {
  ok: number;
  failed: number;
  last_error: string | null;
  /** ISO-8601 date and time of the last success. */
  last_ok: string | null;
}

export interface IntelSourcesStatus {
  configured: Record<string, boolean>;
  health: Record<string, SourceHealth>;
  notes: Record<string, string>;
}

export interface SetupItem {
  id: string;
  title: string;
  done: boolean;
  /** Where the item is set up. */
  where: string;
}

export interface SetupChecklist {
  done: number;
  total: number;
  items: SetupItem[];
}
