// What the Brokers page and its dialogs decide without markup: labels, filters, caps and the
// confirmation phrase.
import type { BrokerConnection } from '../../contract';
import { fmtUsd } from '../core/format';

export interface CredentialField {
  key: string;
  label: string;
  /** Entered masked. */
  secret: boolean;
}

/** The keys the connect dialog asks for, by broker id, in this order. */
export const BROKER_CREDENTIAL_FIELDS: Readonly<Record<string, readonly CredentialField[]>> = {
  alpaca: [
    { key: 'key_id', label: 'API key id', secret: false },
    { key: 'secret', label: 'API secret', secret: true },
  ],
  tradier: [
    { key: 'token', label: 'Access token', secret: true },
    { key: 'account_id', label: 'Account id', secret: false },
  ],
  public: [{ key: 'secret', label: 'API secret key', secret: true }],
  tastytrade: [
    { key: 'client_secret', label: 'OAuth client secret', secret: true },
    { key: 'refresh_token', label: 'Refresh token (personal grant)', secret: true },
  ],
};

/** A broker id outside the table (or one that only names an object's built-in member) has no fields. */
export function credentialFieldsOf(brokerId: string): readonly CredentialField[] {
  return Object.hasOwn(BROKER_CREDENTIAL_FIELDS, brokerId) ? (BROKER_CREDENTIAL_FIELDS[brokerId] ?? []) : [];
}

const ACCOUNT_TYPE_LABELS: Readonly<Record<string, string>> = {
  paper: 'Practice account (fake money)',
  sandbox: 'Practice account (fake money)',
  readonly: 'Real account, view only',
  live: 'Real account, the bot may trade',
};

/** "alpaca_paper" → "Practice account (fake money)"; an id without a known type word stays as it is. */
export function accountTypeLabel(provider: string): string {
  const word = provider.split('_')[1];
  return word !== undefined && Object.hasOwn(ACCOUNT_TYPE_LABELS, word) ? (ACCOUNT_TYPE_LABELS[word] ?? provider) : provider;
}

/** A real-money account type the bot may trade on; the server can switch these off. */
export const isLiveProvider = (provider: string): boolean => provider.endsWith('_live');

/** The connections the page lists: active ones, never the service's own practice account. */
export function shownConnections(list: readonly BrokerConnection[]): BrokerConnection[] {
  return list.filter((c) => c.status === 'active' && c.provider !== 'paper');
}

/** The account type chosen when the dialog opens: the first that can be chosen, else none. */
export function initialProvider(providers: readonly string[] | undefined, live: boolean): string {
  return (providers ?? []).find((p) => live || !isLiveProvider(p)) ?? '';
}

export interface CatalogStatus {
  text: string;
  className: string;
}

export function catalogStatus(status: string): CatalogStatus {
  switch (status) {
    case 'supported':
      return { text: 'supported', className: 'chip ok' };
    case 'planned':
      return { text: 'planned', className: 'chip' };
    case 'not_in_scope':
      return { text: 'out of scope', className: 'chip' };
    default:
      return { text: 'not possible', className: 'chip' };
  }
}

export type CapKey = 'max_order_value' | 'daily_notional_cap';

export interface CapField {
  key: CapKey;
  label: string;
  min: number;
  max: number;
  initialReal: number;
  initialPractice: number;
}

export const CAP_FIELDS: readonly CapField[] = [
  { key: 'max_order_value', label: 'Max per order ($)', min: 1, max: 25000, initialReal: 1000, initialPractice: 5000 },
  { key: 'daily_notional_cap', label: 'Max per day ($)', min: 1, max: 250000, initialReal: 5000, initialPractice: 25000 },
];

export const confirmPhrase = (label: string): string => `AUTHORIZE ${label}`;

/**
 * Whether the typed text enables the button: blanks at either end never count, on the phrase's
 * side either, so a label stored with a blank at its end can still be typed. What is sent is the
 * text as typed; the service makes its own comparison.
 */
export function phraseMatches(typed: string, label: string): boolean {
  return typed.trim() === confirmPhrase(label).trim();
}

/** A cap the record leaves out counts as none: zero dollars. */
const capText = (cap: number | null | undefined): string =>
  fmtUsd(typeof cap === 'number' && Number.isFinite(cap) ? cap : 0, 2);

export function capsLine(conn: Partial<Pick<BrokerConnection, 'max_order_value' | 'daily_notional_cap'>>): string {
  return `Caps: up to ${capText(conn.max_order_value)} per order and ${capText(conn.daily_notional_cap)} per day.`;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** When the cooling-off ends: the time of day, with the date in front when that is not today. */
export function coolingOffEnd(iso: string | null | undefined, now: Date = new Date()): string {
  const end = typeof iso === 'string' ? new Date(iso) : null;
  if (!end || Number.isNaN(end.getTime())) return 'n/a';
  const time = end.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  if (sameLocalDay(end, now)) return time;
  const year = end.getFullYear() === now.getFullYear() ? {} : { year: 'numeric' as const };
  return `${end.toLocaleDateString(undefined, { day: 'numeric', month: 'short', ...year })} ${time}`;
}
