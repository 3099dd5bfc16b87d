// The strategy form and cards without markup: what is sent, which accounts may trade, and the
// sentences the panel shows.
import type {
  BrokerConnection,
  CreateStrategyRequest,
  RunOnceItem,
  Strategy,
  StrategyKindList,
} from '../../contract';
import { shownConnections } from './brokers';

export const DEFAULT_KIND = 'morlesk_core';

export interface StrategyForm {
  kind: string;
  name: string;
  symbols: string;
  allocation: string;
  /** Percent of the account risked per trade, as the choice's value. */
  bet: string;
  approval: 'ask' | 'auto';
  /** The chosen account's id as text; empty while none is chosen. */
  account: string;
  parkIdle: boolean;
  marketFilter: boolean;
}

export const INITIAL_FORM: StrategyForm = {
  kind: DEFAULT_KIND,
  name: '',
  symbols: 'AAPL, MSFT, NVDA, JPM, COST',
  allocation: '20',
  bet: '1',
  approval: 'ask',
  account: '',
  parkIdle: true,
  marketFilter: false,
};

/** Stocks as typed: split at every run of blanks and commas, empty pieces dropped, case kept. */
export function splitSymbols(text: string): string[] {
  return text.split(/[\s,]+/).filter((piece) => piece !== '');
}

/**
 * The accounts a strategy may trade through: the connections the Brokers page lists that can
 * trade. The service's own practice account is never one of them; a strategy without a broker
 * account runs on it anyway.
 */
export function tradableAccounts(connections: readonly BrokerConnection[]): BrokerConnection[] {
  return shownConnections(connections).filter((c) => c.can_trade === true);
}

/** The account chosen when the list arrives: the first real-money one, else the first. */
export function preselectedAccount(accounts: readonly BrokerConnection[]): string {
  const chosen = accounts.find((a) => a.real_money) ?? accounts[0];
  return chosen ? String(chosen.id) : '';
}

export function accountOption(account: BrokerConnection): string {
  return `${account.label}${account.real_money ? ' (real money)' : ' (broker practice account)'}`;
}

export function isDaily(kinds: StrategyKindList | null, kind: string): boolean {
  return kinds !== null && Object.hasOwn(kinds.kinds, kind) && kinds.kinds[kind]?.daily === true;
}

export function createRequest(
  form: StrategyForm,
  kinds: StrategyKindList | null,
  accounts: readonly BrokerConnection[],
): CreateStrategyRequest {
  const account = accounts.find((a) => String(a.id) === form.account);
  const request: CreateStrategyRequest = {
    kind: form.kind,
    symbols: splitSymbols(form.symbols),
    params: isDaily(kinds, form.kind)
      ? {
          risk_per_trade_pct: Number(form.bet),
          park_idle: form.parkIdle ? 1 : 0,
          market_filter: form.marketFilter ? 1 : 0,
        }
      : {},
    allocation_pct: Number(form.allocation),
    connection_id: account ? account.id : null,
    approval: form.approval,
  };
  if (form.name.trim() !== '') request.name = form.name;
  else if (kinds && Object.hasOwn(kinds.kinds, form.kind)) request.name = kinds.kinds[form.kind]?.title ?? form.kind;
  return request;
}

const hasConnection = (s: Pick<Strategy, 'connection_id'>) =>
  s.connection_id !== null && s.connection_id !== undefined && s.connection_id !== '';

/** Where a strategy's card says it runs. */
export function runsOn(s: Strategy, accounts: readonly BrokerConnection[]): string {
  if (!hasConnection(s)) return 'practice account';
  return accounts.find((a) => String(a.id) === String(s.connection_id))?.label ?? 'a broker connection';
}

export function startedText(s: Pick<Strategy, 'connection_id'>): string {
  return hasConnection(s)
    ? 'Strategy is live on your broker. It checks completed daily bars once per trading day, and the risk engine reviews every order.'
    : 'Strategy is running on the practice account. It checks completed daily bars once per trading day.';
}

export const NOT_STARTED = 'Not started. It keeps building its practice track record until it passes on its own.';

/** The question before starting on real money a strategy that has not passed its checks. */
export function overrideQuestion(failed: readonly string[]): string {
  return [
    "This strategy hasn't earned real money yet. It is still failing:",
    '',
    ...failed.map((f) => `- ${f}`),
    '',
    'If you start it anyway it will place REAL orders with REAL money through your broker. Losses are possible and nothing here guarantees a profit. Your risk limits and the kill switch still apply.',
    '',
    'Start it with real money anyway?',
  ].join('\n');
}

export const autoQuestion = (name: string) =>
  `Let "${name}" buy and sell on its own, without asking you each time? You can switch back any time.`;

export const approvalText = (name: string, mode: 'ask' | 'auto') =>
  `"${name}"${mode === 'auto' ? ' now trades automatically.' : ' now asks you before every trade.'}`;

export const words = (code: string) => code.replaceAll('_', ' ');

const present = (x: unknown): x is string => typeof x === 'string' || typeof x === 'number';
const piece = (x: unknown) => (present(x) ? String(x) : 'n/a');

/** One result of an evaluation; a missing symbol, action or state reads "n/a". */
function resultText(r: RunOnceItem): string {
  if (present(r.skipped)) return `skipped: ${words(String(r.skipped))}`;
  if (present(r.note)) return String(r.note);
  if (present(r.error)) return String(r.error);
  const reason = present(r.reason) ? `, ${String(r.reason)}` : '';
  return `${piece(r.symbol)}: ${piece(r.action)} (${piece(r.state)}${reason})`;
}

export function runOnceText(results: readonly RunOnceItem[] | undefined): string {
  if (!results || results.length === 0) return 'Evaluated. No new orders.';
  return results.map(resultText).join(' · ');
}
