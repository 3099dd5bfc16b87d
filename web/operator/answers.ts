// Checks that an answer of the operator routes has the shape the console draws from, so a
// malformed answer becomes a message instead of a broken page.
import type {
  AdminOverview,
  IntelSourcesStatus,
  NewsSourcesStatus,
  ProviderCalls,
  SecurityEvent,
  SetupChecklist,
  SetupItem,
  SourceHealth,
  WorkerStatus,
} from '../../contract';
import { UNREADABLE } from '../core/api';

type Check<T> = (value: unknown) => value is T;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isFlag = (value: unknown): value is boolean => typeof value === 'boolean';
const isNullable =
  <T>(check: Check<T>): Check<T | null> =>
  (value): value is T | null =>
    value === null || check(value);
const isListOf =
  <T>(check: Check<T>): Check<T[]> =>
  (value): value is T[] =>
    Array.isArray(value) && value.every(check);
const isMapOf =
  <T>(check: Check<T>): Check<Record<string, T>> =>
  (value): value is Record<string, T> =>
    isRecord(value) && Object.values(value).every(check);

/** An object whose named fields each pass their check. */
function isShaped<T>(fields: Record<string, Check<unknown>>): Check<T> {
  return (value): value is T => isRecord(value) && Object.entries(fields).every(([name, check]) => check(value[name]));
}

const isWorker = isShaped<WorkerStatus>({ status: isText, age_s: isNullable(isNumber) });
const isProvider = isShaped<ProviderCalls>({
  status: isText,
  ok: isNumber,
  fail: isNumber,
  avg_ms: (value) => value === undefined || value === null || isNumber(value),
});
const isEvent = isShaped<SecurityEvent>({ ts: isText, action: isText, ip: (value) => value === undefined || isNullable(isText)(value) });
const isNumberOrText = (value: unknown): value is number | string => isNumber(value) || isText(value);

export const isAdminOverview = isShaped<AdminOverview>({
  alerts: isListOf(isText),
  trading: isShaped({ global_halt: isFlag, tenants: isNumber, active_strategies: isNumber, open_unreconciled_orders: isNumber }),
  database: isShaped({ ok: isFlag, latency_ms: isNumber, dialect: isText }),
  workers: isMapOf(isWorker),
  providers: isShaped({ calls: isMapOf(isProvider) }),
  email: isShaped({
    provider: isText,
    queue_health: isText,
    queued: isNumber,
    sent_total: isNumber,
    sent_24h: isNumber,
    failed: isNumber,
    delivered_bounced: isNumberOrText,
    opens_clicks: isNumberOrText,
  }),
  security_24h: isMapOf(isNumber),
  cloudflare: isShaped({ origin_lock: isFlag, trusted_ip: isFlag, access: isFlag, turnstile: isFlag }),
  recent_security_events: isListOf(isEvent),
});

export const isNewsSourcesStatus = isShaped<NewsSourcesStatus>({ x: isShaped({ configured: isFlag, hint: isText }) });

const isSourceHealth = isShaped<SourceHealth>({
  ok: isNumber,
  failed: isNumber,
  last_error: isNullable(isText),
  last_ok: isNullable(isText),
});

export const isIntelSourcesStatus = isShaped<IntelSourcesStatus>({
  configured: isMapOf(isFlag),
  health: isMapOf(isSourceHealth),
  notes: isMapOf(isText),
});

const isSetupItem = isShaped<SetupItem>({ id: isText, title: isText, done: isFlag, where: isText });

export const isSetupChecklist = isShaped<SetupChecklist>({ done: isNumber, total: isNumber, items: isListOf(isSetupItem) });

/** The answer as its record, or a failure with a sentence to show. */
export function readAnswer<T>(answer: unknown, check: Check<T>): T {
  if (!check(answer)) throw new Error(UNREADABLE);
  return answer;
}
