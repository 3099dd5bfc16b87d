// The demo account's history, made by the same rules as everything that happens later: a broker
// practice account the bot may trade, and two strategies on it, one that has traded on its own for
// a couple of months and one that asks first and started today, each picked on stocks where it
// passes its backtest gate.
import type { ApprovalMode } from '../../../contract';
import { newStrategyId, strategiesOf, type StoredStrategy } from '../state/strategies';
import { connectionsOf, type StoredConnection } from '../state/brokers';
import { blankConnection, seedPracticeConnection } from './accounts';
import { botBacktest } from './backtest';
import { evaluate, start, type Service } from './bot';
import { marketDay, weekdaysFrom } from './calendar';
import { knownTicker, seriesOf } from './market';
import { newsSignal } from './news';
import { DAILY_DEFAULTS, strategyRule, withDefaults } from './strategies';

/** Weekdays the first demo strategy has been running. */
export const DEMO_DAYS = 45;
const PICKS = 'AAPL MSFT NVDA JPM COST AMZN GOOGL META XOM KO V UNH PEP WMT HD MA LLY AVGO ORCL CRM'.split(' ');

interface Plan {
  name: string;
  kind: string;
  approval: ApprovalMode;
  /** Weekdays before today it started. */
  since: number;
}

const PLANS: readonly Plan[] = [
  { name: 'Morlesk Core (automatic)', kind: 'morlesk_core', approval: 'auto', since: DEMO_DAYS },
  { name: 'Momentum', kind: 'ts_momentum', approval: 'ask', since: 0 },
];

/** How many of the stocks the rule would buy now, news permitting. */
function entriesNow(kind: string, symbols: readonly string[], nowMs: number): number {
  const rule = strategyRule(kind);
  if (!rule) return 0;
  return symbols.filter((symbol) => {
    const ticker = knownTicker(symbol) ?? symbol;
    const s = seriesOf(ticker, nowMs);
    return rule.enter(s, s.length - 1, withDefaults(rule, DAILY_DEFAULTS)) && !newsSignal(ticker, nowMs).blocks_buys;
  }).length;
}

/** Five neighbouring stocks on which the strategy passes its gate as of the day it starts, busy ones first. */
function pick(plan: Plan, day: string, nowMs: number): { symbols: string[]; backtest: ReturnType<typeof botBacktest> } {
  const asOf = Date.parse(`${day}T14:00:00Z`);
  let fallback: { symbols: string[]; backtest: ReturnType<typeof botBacktest> } | null = null;
  for (let from = 0; from + 5 <= PICKS.length; from++) {
    const symbols = PICKS.slice(from, from + 5);
    const backtest = botBacktest({ kind: plan.kind, symbols, params: DAILY_DEFAULTS }, asOf);
    fallback ??= { symbols, backtest };
    // One that starts today should have something to ask about.
    if (backtest.gate.passed && (plan.since > 0 || entriesNow(plan.kind, symbols, nowMs) >= 2)) return { symbols, backtest };
  }
  return fallback!;
}

/** A broker's practice account, connected and with the bot authorised on it. */
function demoBroker(service: Service, userId: string): StoredConnection {
  const conn: StoredConnection = {
    ...blankConnection(service.state.brokers, service.now()),
    label: 'Practice at Alpaca',
    provider: 'alpaca_paper',
    trade_enabled: true,
    hint: '…DEMO',
    max_order_value: 5000,
    daily_notional_cap: 25000,
  };
  connectionsOf(service.state.brokers, userId).push(conn);
  return conn;
}

export function seedDemoHistory(service: Service, userId: string): void {
  const now = service.now();
  const today = marketDay(now);
  seedPracticeConnection(service.state, userId, now);
  const broker = demoBroker(service, userId);
  for (const plan of PLANS) {
    const first = weekdaysFrom(today, -plan.since);
    const { symbols, backtest } = pick(plan, first, now);
    const s: StoredStrategy = {
      id: newStrategyId(service.state.strategies),
      name: plan.name,
      kind: plan.kind,
      status: 'draft',
      version: 1,
      approval: plan.approval,
      symbols,
      allocation_pct: 20,
      connection_id: broker.id,
      params: { ...DAILY_DEFAULTS },
      last_backtest: { ...backtest, version: 1, ran: Date.parse(`${first}T14:00:00Z`) },
      created: Date.parse(`${first}T14:00:00Z`),
      activated: null,
      unproven: false,
      evaluated_day: null,
    };
    strategiesOf(service.state.strategies, userId).push(s);
    // A strategy that failed its gate stays a draft, as it would for anyone.
    if (!backtest.gate.passed) continue;
    start(service, userId, s, false, plan.since > 0 ? first : null);
    for (let day = first; day < today; day = weekdaysFrom(day, 1)) evaluate(service, userId, s, day);
    if (plan.since === 0) evaluate(service, userId, s, null);
    s.evaluated_day = plan.since === 0 ? today : weekdaysFrom(today, -1);
  }
}
