// The bot: each active strategy judged on a day's bar by its family's rule, every buy checked by
// the risk engine against the person's limits, the news check and the account, and the orders
// that follow. A strategy that trades automatically fills at once at the made-up price; one that
// asks first puts its trades in the approval queue, and they fill when the person approves. Every
// judgement is written to the decision log, which the results count.
import type {
  ApprovalResult,
  DecisionLogEntry,
  EngineStrategy,
  ExecutionQuality,
  ProviderStatus,
  ReadinessCheck,
  ReadinessReport,
  RunOnceItem,
  TradeApproval,
} from '../../../contract';
import { HttpError } from '../errors';
import type { ServiceState } from '../state';
import { approvalsOf, connectionsOf, mayTradeNow, newId, type StoredApproval, type StoredConnection } from '../state/brokers';
import { recordFill } from '../state/portfolio';
import { decisionsOf, strategiesOf, type StoredStrategy } from '../state/strategies';
import type { Store, User } from '../store';
import { accountOf, accountOn, seedPracticeConnection, tradedOn, type Lot } from './accounts';
import { accountSettings } from './accountSettings';
import { isoDate, marketDay, newYorkTime, nthWeekdayAfter, weekdaysFrom } from './calendar';
import { coreReasoning } from './core';
import { positionSize } from './backtest';
import { knownTicker, lastClose, seriesOf } from './market';
import { newsSignal } from './news';
import { round2 } from './stats';
import { stopBelow, strategyRule, withDefaults, type StrategyRule } from './strategies';

/** What a feature of the bot needs of the service. */
export interface Service {
  state: ServiceState;
  store: Store;
  now: () => number;
}

export const KINDS_WARNING =
  'Past results do not predict future ones. A strategy can lose money even after it passed every test; start small and keep your risk limits on.';

/** Practice trading days a strategy needs before it counts as proven. */
export const PAPER_DAYS = 20;
export const PAPER_TRADES = 5;
/** Evaluations written when a strategy starts: the trading days it would have seen just before. */
export const REPLAY_DAYS = 60;
export const MAX_LOG = 600;
export const PROPOSAL_LIFETIME_MS = 4 * 3600 * 1000;
/** The risk engine's reason for a buy refused outside the account's trading window. */
export const OUTSIDE_WINDOW = 'outside_trading_window';

const dollars = (x: number) => `$${Math.round(x).toLocaleString('en-US')}`;

// ---------------------------------------------------------------------------
// Strategies and their connections.

/** The connection a strategy trades through, when it is still there and active. */
export function connectionOf(state: ServiceState, userId: string, s: StoredStrategy): StoredConnection | undefined {
  return connectionsOf(state.brokers, userId).find((c) => c.id === s.connection_id && c.status === 'active');
}

/** Where a strategy's orders go: its broker connection, or the practice account's. */
function tradingConnection(service: Service, userId: string, s: StoredStrategy): StoredConnection | undefined {
  return s.connection_id === null ? seedPracticeConnection(service.state, userId, service.now()) : connectionOf(service.state, userId, s);
}

/** A strategy whose connection went away stops: the broker can no longer take its orders. */
export function settle(state: ServiceState, userId: string): StoredStrategy[] {
  const list = strategiesOf(state.strategies, userId);
  for (const s of list) {
    if (s.status === 'active' && s.connection_id !== null && !connectionOf(state, userId, s)) s.status = 'paused';
  }
  return list;
}

/** The caller's strategies, in the order they were made, as the engine and the results see them. */
export function ownedStrategies(state: ServiceState, userId: string): (EngineStrategy & { status: string })[] {
  return strategiesOf(state.strategies, userId).map(({ id, name, kind, status }) => ({ id, name, kind, status }));
}

export function runningStrategiesOf(state: ServiceState, userId: string): EngineStrategy[] {
  return ownedStrategies(state, userId)
    .filter((s) => s.status === 'active')
    .map(({ id, name, kind }) => ({ id, name, kind }));
}

/** Every running strategy of every person, for the operator. */
export function runningStrategyCount(state: ServiceState): number {
  return Object.values(state.strategies.strategies).flat().filter((s) => s.status === 'active').length;
}

/** The stand-in's data feeds: quotes and bars are made up here and always answer. */
export const PROVIDERS: Readonly<Record<string, ProviderStatus>> = {
  quotes: { status: 'ok' },
  daily_bars: { status: 'ok' },
  fundamentals: { status: 'unknown' },
};

// ---------------------------------------------------------------------------
// Judging one day.

/** What the strategy saw on a bar, as the decision log records it. */
function reading(s: ReturnType<typeof seriesOf>, i: number) {
  const value = (x: number | null | undefined) => (x == null ? null : round2(x));
  return {
    close: s.closes[i]!,
    sma_50: value(s.sma(50)[i]),
    sma_200: value(s.sma(200)[i]),
    rsi_14: value(s.rsi(14)[i]),
    return_20d_pct: value((s.change(20)[i] ?? 0) * 100),
    volatility_pct: value((s.returnStdev(21)[i] ?? 0) * Math.sqrt(252) * 100),
  };
}

interface Day {
  day: string;
  /** Evaluated now, with the trading window and the approval queue; else as at that day's session. */
  live: boolean;
  ts: string;
  ms: number;
}

function dayOf(service: Service, day: string | null): Day {
  if (day === null) {
    const now = service.now();
    return { day: marketDay(now), live: true, ts: new Date(now).toISOString(), ms: now };
  }
  const ts = `${day}T19:30:00.000Z`;
  return { day, live: false, ts, ms: Date.parse(ts) };
}

interface Judgement {
  entry: DecisionLogEntry;
  /** The order to place; none when the strategy proposed nothing or the risk engine refused. */
  order?: { side: 'buy' | 'sell'; qty: number; price: number; stop: number | null; automatic: boolean; why: string };
}

/** The risk engine's objections to a buy; none means it may go ahead. */
function buyRisks(service: Service, userId: string, ticker: string, conn: StoredConnection | undefined, d: Day, o: { value: number; equity: number; invested: number; openSymbols: number; spent: number }): string[] {
  const risk = accountSettings(service.store, userId).risk;
  const reasons: string[] = [];
  if (risk.kill_switch) reasons.push('kill_switch_engaged');
  if (d.live) {
    const at = newYorkTime(d.ms).clock;
    if (at < risk.window_start || at > risk.window_end) reasons.push(OUTSIDE_WINDOW);
    if (conn && !mayTradeNow(conn, d.ms)) reasons.push('trading_not_authorized');
  }
  if (risk.approved_symbols && !risk.approved_symbols.includes(ticker)) reasons.push('symbol_not_approved');
  if (newsSignal(ticker, d.ms).blocks_buys) reasons.push('news_event_risk');
  if (o.openSymbols >= risk.max_open_positions) reasons.push('max_open_positions');
  if (o.invested + o.value > (o.equity * risk.max_exposure_pct) / 100) reasons.push('max_exposure');
  if (conn?.daily_notional_cap != null && o.spent + o.value > conn.daily_notional_cap) reasons.push('daily_cap_reached');
  return reasons;
}

/** What a replay holds: shares and the day bought, by symbol. */
type Replay = Map<string, { qty: number; opened_day: string }>;

function judge(service: Service, userId: string, s: StoredStrategy, rule: StrategyRule | undefined, symbol: string, d: Day, place: { conn: StoredConnection | undefined; replay: Replay | null }): Judgement {
  const mode = place.replay ? 'replay' : place.conn?.real_money ? 'live' : 'paper';
  const id = `${s.id}-${d.day}-${symbol}-${mode}`;
  const base = { id, ts: d.ts, symbol, mode };
  const ticker = knownTicker(symbol);
  const series = ticker === null ? null : seriesOf(ticker, service.now());
  const i = series?.indexOf(d.day) ?? -1;
  if (!rule || !ticker || !series || i < 0 || i + 1 < rule.warmup) {
    return { entry: { ...base, action: 'skip', proposal: {}, risk: { note: 'not enough price history to judge' }, inputs: { strategy: s.name } } };
  }
  const params = withDefaults(rule, s.params);
  const seen = reading(series, i);
  const inputs: DecisionLogEntry['inputs'] = { strategy: s.name, ...seen };
  if (rule.key === 'morlesk_core') {
    const reasoning = coreReasoning(series, i, { min_score: params.min_score ?? 0.15, min_t: params.min_t ?? 1 });
    if (reasoning) inputs.reasoning = reasoning;
  }
  const account = accountOf(place.conn);
  const { book, equity } = accountOn(service.state, userId, account, d.day, service.now());
  const replayed = place.replay?.get(symbol);
  const lot: Pick<Lot, 'qty' | 'opened_day' | 'stop'> | undefined = place.replay
    ? replayed && { ...replayed, stop: null }
    : book.lots.find((l) => l.strategy_id === s.id && l.symbol === ticker);
  const bar = series.bars[i]!;
  const asks = s.approval === 'ask';

  if (lot) {
    const stopHit = lot.stop !== null && bar.l <= lot.stop;
    const heldBars = i - series.indexOf(lot.opened_day);
    const why = stopHit ? 'stop' : rule.exit(series, i, params) ? 'signal' : heldBars >= rule.maxHold ? 'time' : null;
    if (!why) return { entry: { ...base, action: 'hold', proposal: {}, risk: { note: 'still holding: the exit condition is not met' }, inputs } };
    const price = stopHit ? Math.min(bar.o, lot.stop!) : seen.close;
    const proposal = { side: 'sell', qty: lot.qty, price };
    if (d.live && place.conn && !mayTradeNow(place.conn, d.ms)) {
      return { entry: { ...base, action: 'exit', proposal, risk: { approved: false, reasons: ['trading_not_authorized'] }, inputs } };
    }
    // Selling never needs the risk engine's room; it only reduces exposure. The stop runs on its own.
    return {
      entry: { ...base, action: 'exit', proposal, risk: { approved: true }, inputs },
      order: { side: 'sell', qty: lot.qty, price, stop: null, automatic: stopHit || !asks, why },
    };
  }
  if (!rule.enter(series, i, params)) return { entry: { ...base, action: 'skip', proposal: {}, risk: { note: 'no entry signal' }, inputs } };

  const price = seen.close;
  const stop = stopBelow(rule, series, i);
  const stopDistance = price - stop;
  const limits = accountSettings(service.store, userId).risk;
  const budget = (equity * s.allocation_pct) / 100 / Math.max(1, s.symbols.length);
  const cap = Math.min(budget, limits.max_order_value, place.conn?.max_order_value ?? Infinity, Math.max(0, book.cash));
  // The bet size is the strategy's own setting, not a parameter of its family's rule.
  const qty = positionSize({ equity, riskPct: s.params.risk_per_trade_pct ?? 1, stopDistance, cap, price });
  const invested = equity - book.cash;
  const openSymbols = new Set(book.lots.map((l) => l.symbol)).size;
  const reasons = buyRisks(service, userId, ticker, place.conn, d, { value: qty * price, equity, invested, openSymbols, spent: tradedOn(service.state, userId, account, d.day) });
  if (qty < 1) reasons.push(book.cash < price ? 'insufficient_buying_power' : 'max_order_value');
  const proposal = { side: 'buy', qty: Math.max(qty, 0), price, stop };
  if (reasons.length > 0) return { entry: { ...base, action: 'enter', proposal, risk: { approved: false, reasons }, inputs } };
  return {
    entry: { ...base, action: 'enter', proposal, risk: { approved: true }, inputs },
    order: { side: 'buy', qty, price, stop, automatic: !asks, why: rule.reason },
  };
}

/** Writes entries to the person's log, newest first, keeping the latest MAX_LOG. */
function log(state: ServiceState, userId: string, entries: DecisionLogEntry[]): void {
  const list = decisionsOf(state.strategies, userId);
  list.unshift(...[...entries].reverse());
  list.length = Math.min(list.length, MAX_LOG);
}

function queue(service: Service, userId: string, s: StoredStrategy, conn: StoredConnection, entry: DecisionLogEntry, order: NonNullable<Judgement['order']>, rule: StrategyRule): void {
  const now = service.now();
  const buying = order.side === 'buy';
  const steps = buying
    ? [
        { title: 'Signal', text: `${entry.symbol}: ${s.name} would buy on this close because ${rule.reason}.` },
        { title: 'Size', text: `${order.qty} shares at about $${order.price.toFixed(2)} is ${dollars(order.qty * order.price)}, within your caps per order.` },
        { title: 'Exit plan', text: `A stop at $${(order.stop ?? 0).toFixed(2)} limits the loss to about ${dollars(order.qty * (order.price - (order.stop ?? 0)))}. It sells on: ${rule.exit_rule.charAt(0).toLowerCase()}${rule.exit_rule.slice(1)}` },
        { title: 'Risk engine', text: 'Approved: within your limits at the time of the evaluation.' },
      ]
    : [
        { title: 'Signal', text: `${entry.symbol}: ${s.name} would sell on this close (${order.why === 'time' ? 'the holding limit is reached' : 'the exit condition holds'}).` },
        { title: 'Risk engine', text: 'Selling only reduces what the account holds.' },
      ];
  approvalsOf(service.state.brokers, userId).push({
    id: newId(service.state.brokers, 'apr'),
    connection_id: conn.id,
    strategy_id: s.id,
    decision_id: String(entry.id),
    side: order.side,
    qty: order.qty,
    symbol: entry.symbol,
    price: order.price,
    stop: order.stop,
    target: null,
    strategy: s.name,
    reason: buying ? rule.reason : order.why === 'time' ? 'holding limit reached' : 'the exit condition holds',
    created: now,
    expires: now + PROPOSAL_LIFETIME_MS,
    steps,
  });
}

function fill(service: Service, userId: string, s: StoredStrategy, account: string, symbol: string, order: { side: 'buy' | 'sell'; qty: number; price: number; stop: number | null }, d: { day: string; ts: string }, orderId: string): void {
  const { side, qty, price, stop } = order;
  recordFill(service.state.portfolio, userId, { account, strategy_id: s.id, strategy: s.name, kind: s.kind, symbol, side, qty, price, stop, day: d.day, ts: d.ts, order_id: orderId });
}

/**
 * Judges every stock of a strategy on a day (today, as evaluated now, without one) and acts on
 * what it decides: replayed days only show how it would have decided.
 */
export function evaluate(service: Service, userId: string, s: StoredStrategy, day: string | null, replay: Replay | null = null): DecisionLogEntry[] {
  const d = dayOf(service, day);
  const rule = strategyRule(s.kind);
  const conn = replay ? undefined : tradingConnection(service, userId, s);
  const account = accountOf(conn);
  const entries: DecisionLogEntry[] = [];
  for (const symbol of s.symbols) {
    const { entry, order } = judge(service, userId, s, rule, symbol, d, { conn, replay });
    entries.push(entry);
    if (!order) continue;
    if (replay) {
      if (order.side === 'buy') replay.set(symbol, { qty: order.qty, opened_day: d.day });
      else replay.delete(symbol);
      continue;
    }
    const orderId = `ord-${String(entry.id)}`;
    entry.order_id = orderId;
    if (order.automatic) {
      fill(service, userId, s, account, knownTicker(symbol) ?? symbol, order, d, orderId);
      entry.order_state = 'filled';
    } else if (d.live && conn && rule) {
      queue(service, userId, s, conn, entry, order, rule);
      entry.order_state = 'awaiting_approval';
    } else {
      // Asked on a day that is over: nobody approved it in time.
      entry.order_state = 'expired';
    }
  }
  log(service.state, userId, entries);
  return entries;
}

/**
 * Starts a strategy (on `day`, by default today). A first start replays the trading days just
 * before it, so the log shows how it decides; the replay buys nothing.
 */
export function start(service: Service, userId: string, s: StoredStrategy, unproven: boolean, day: string | null = null): void {
  s.status = 'active';
  s.unproven = unproven;
  const first = s.activated === null;
  const on = dayOf(service, day);
  s.activated = on.ms;
  if (!first) return;
  const replay: Replay = new Map();
  for (let back = REPLAY_DAYS; back >= 1; back--) evaluate(service, userId, s, weekdaysFrom(on.day, -back), replay);
}

/** Every active strategy of the person evaluated once, now, unless it already was today. */
export function runOnce(service: Service, userId: string): RunOnceItem[] {
  const results: RunOnceItem[] = [];
  const today = marketDay(service.now());
  for (const s of settle(service.state, userId).filter((x) => x.status === 'active')) {
    if (service.state.admin.global_halt) {
      results.push({ skipped: 'global_trading_halt' });
      continue;
    }
    if (s.evaluated_day === today) {
      results.push({ note: `${s.name} was already evaluated today.` });
      continue;
    }
    s.evaluated_day = today;
    for (const d of evaluate(service, userId, s, null)) {
      if (d.action !== 'enter' && d.action !== 'exit') continue;
      results.push({
        symbol: d.symbol,
        action: d.action,
        state: d.order_state ?? 'rejected_by_risk_engine',
        ...(d.risk.reasons?.length ? { reason: d.risk.reasons.join(', ') } : {}),
      });
    }
  }
  return results;
}

// ---------------------------------------------------------------------------
// The approval queue.

function decisionOf(state: ServiceState, userId: string, trade: StoredApproval): DecisionLogEntry | undefined {
  return decisionsOf(state.strategies, userId).find((d) => d.id === trade.decision_id);
}

/** Takes trades off the queue and says in the log what became of their orders. */
function settleTrades(state: ServiceState, userId: string, trades: readonly StoredApproval[], orderState: string): void {
  const list = approvalsOf(state.brokers, userId);
  for (const trade of trades) {
    list.splice(list.indexOf(trade), 1);
    const decision = decisionOf(state, userId, trade);
    if (decision) decision.order_state = orderState;
  }
}

/** The trades waiting for the person's OK; lapsed ones leave the queue. */
export function pendingTrades(service: Service, userId: string): TradeApproval[] {
  const queue = approvalsOf(service.state.brokers, userId);
  settleTrades(service.state, userId, queue.filter((a) => a.expires <= service.now()), 'expired');
  return queue.map((a) => ({
    id: a.id,
    side: a.side,
    qty: a.qty,
    symbol: a.symbol,
    price: a.price,
    stop: a.stop,
    target: a.target,
    strategy: a.strategy,
    reason: a.reason,
    expires_at: new Date(a.expires).toISOString(),
    reasoning: { steps: a.steps },
  }));
}

/** Drops the trades that would go through a connection that can no longer trade. */
export function dropTradesOf(state: ServiceState, userId: string, connectionId: string): void {
  settleTrades(state, userId, approvalsOf(state.brokers, userId).filter((a) => a.connection_id === connectionId), 'cancelled');
}

/** The caller's waiting trade, taken off the queue when it has lapsed. */
function waiting(service: Service, userId: string, id: string): StoredApproval {
  const trade = approvalsOf(service.state.brokers, userId).find((a) => a.id === id);
  if (!trade) throw new HttpError(404, 'This trade is no longer waiting for you.');
  if (trade.expires <= service.now()) {
    settleTrades(service.state, userId, [trade], 'expired');
    throw new HttpError(409, 'This trade expired before it was decided.');
  }
  return trade;
}

/** The person approves: the order fills at the made-up price now, within every check. */
export function approve(service: Service, userId: string, id: string): ApprovalResult {
  const { state, store } = service;
  const now = service.now();
  const trade = waiting(service, userId, id);
  const conn = connectionsOf(state.brokers, userId).find((c) => c.id === trade.connection_id);
  if (!conn || !mayTradeNow(conn, now)) {
    settleTrades(state, userId, [trade], 'cancelled');
    throw new HttpError(409, { error: 'trading_not_authorized' });
  }
  const buying = trade.side === 'buy';
  // The halt stops new buys; closing sells still work.
  if (buying && state.admin.global_halt) throw new HttpError(409, 'Trading is halted for everyone by the operator.');
  if (buying && accountSettings(store, userId).risk.kill_switch) throw new HttpError(409, { error: 'kill_switch_engaged' });
  const price = lastClose(trade.symbol, now);
  const value = trade.qty * price;
  if (value > (conn.max_order_value ?? 0)) {
    throw new HttpError(409, `This order is worth ${dollars(value)}, above your cap of ${dollars(conn.max_order_value ?? 0)} per order.`);
  }
  const account = accountOf(conn);
  const day = marketDay(now);
  if (tradedOn(state, userId, account, day) + value > (conn.daily_notional_cap ?? 0)) {
    throw new HttpError(409, `This order would take today's orders past your cap of ${dollars(conn.daily_notional_cap ?? 0)} per day.`);
  }
  const { book } = accountOn(state, userId, account, day, now);
  if (buying && value > book.cash) throw new HttpError(409, `This order is worth ${dollars(value)}, more than the ${dollars(book.cash)} of cash in ${conn.label}.`);
  const held = book.lots.find((l) => l.strategy_id === trade.strategy_id && l.symbol === trade.symbol)?.qty ?? 0;
  if (!buying && held < trade.qty) {
    settleTrades(state, userId, [trade], 'cancelled');
    throw new HttpError(409, `${conn.label} no longer holds these ${trade.symbol} shares.`);
  }
  const s = strategiesOf(state.strategies, userId).find((x) => x.id === trade.strategy_id);
  const decision = decisionOf(state, userId, trade);
  recordFill(state.portfolio, userId, {
    account,
    strategy_id: trade.strategy_id,
    strategy: s?.name ?? trade.strategy,
    kind: s?.kind ?? '',
    symbol: trade.symbol,
    side: trade.side,
    qty: trade.qty,
    price,
    day,
    ts: new Date(now).toISOString(),
    stop: trade.stop,
    order_id: String(decision?.order_id ?? `ord-${trade.id}`),
  });
  settleTrades(state, userId, [trade], 'filled');
  return { result: `filled on ${conn.label} at $${price.toFixed(2)}` };
}

export function reject(service: Service, userId: string, id: string): void {
  // Skipping needs no check: even a lapsed trade simply leaves the queue.
  const trade = approvalsOf(service.state.brokers, userId).find((a) => a.id === id);
  if (!trade) throw new HttpError(404, 'This trade is no longer waiting for you.');
  settleTrades(service.state, userId, [trade], 'declined');
}

// ---------------------------------------------------------------------------
// Readiness and execution quality.

export function readiness(service: Service, user: User, s: StoredStrategy): ReadinessReport {
  const conn = connectionOf(service.state, user.id, s);
  const backtest = s.last_backtest && s.last_backtest.version === s.version ? s.last_backtest : null;
  const paper = decisionsOf(service.state.strategies, user.id).filter((d) => d.mode === 'paper' && String(d.id).startsWith(`${s.id}-`));
  const paperDays = new Set(paper.map((d) => d.ts.slice(0, 10))).size;
  const paperTrades = paper.filter((d) => d.order_state === 'filled').length;
  const mfa = user.totpSecret !== null;
  const checks: ReadinessCheck[] = [
    { id: 'oos_backtest', group: 'out_of_sample', passed: backtest !== null, title: 'Fresh out-of-sample backtest', detail: backtest ? backtest.summary.window : 'No backtest of this version yet.' },
    { id: 'oos_gate', group: 'out_of_sample', passed: backtest?.gate.passed === true, title: 'Passed the safety gate', detail: backtest ? (backtest.gate.passed ? 'Every gate condition held.' : backtest.gate.reasons.join(' ')) : 'Run a backtest first.' },
    { id: 'paper_days', group: 'paper', passed: paperDays >= PAPER_DAYS, title: `${PAPER_DAYS} trading days on practice money`, detail: `${paperDays} so far.` },
    { id: 'paper_trades', group: 'paper', passed: paperTrades >= PAPER_TRADES, title: `At least ${PAPER_TRADES} practice trades`, detail: `${paperTrades} so far.` },
    { id: 'ops_broker', group: 'operations', passed: conn?.trade_enabled === true, title: 'The bot is authorised on the broker account', detail: conn ? (conn.trade_enabled ? `${conn.label}, within your caps.` : `Authorise the bot on ${conn.label} first.`) : 'Runs on the practice account.' },
    { id: 'ops_mfa', group: 'operations', passed: mfa, title: 'Two-factor authentication is on', detail: mfa ? 'Sign-ins need your authenticator code.' : 'Turn it on under Settings > Security.' },
  ];
  const passed = checks.filter((c) => c.passed).length;
  const ready = passed === checks.length;
  const remaining = Math.max(0, PAPER_DAYS - paperDays);
  return {
    ready,
    passed,
    total: checks.length,
    summary: ready ? 'Every check passed: it may trade real money.' : 'It has to prove itself on practice money before it trades real money.',
    earliest_paper_completion: remaining === 0 ? null : nthWeekdayAfter(service.now(), remaining),
    checks,
  };
}

const DAY_MS = 24 * 3600 * 1000;

export function executionQuality(service: Service, userId: string, days: number): ExecutionQuality {
  const since = isoDate(service.now() - days * DAY_MS);
  const recent = decisionsOf(service.state.strategies, userId).filter((d) => d.mode !== 'replay' && d.ts.slice(0, 10) >= since);
  // Only a trade that was placed is an order: one declined, lapsed or still waiting never was, and a placed one fills at once.
  const orders = recent.filter((d) => d.order_state === 'filled');
  const filled = orders;
  const fills = service.state.portfolio.fills[userId] ?? [];
  const slips = filled.flatMap((d) => {
    const f = fills.find((x) => x.order_id === d.order_id);
    const asked = Number(d.proposal.price ?? 0);
    return f && asked > 0 ? [((f.side === 'buy' ? f.price - asked : asked - f.price) / asked) * 10_000] : [];
  });
  return {
    strategy: {
      orders: orders.length,
      fill_rate_pct: orders.length ? round2((filled.length / orders.length) * 100) : null,
      avg_slippage_bps: slips.length ? round2(slips.reduce((a, b) => a + b, 0) / slips.length) : null,
      // Orders fill the moment they are placed: at the evaluation, or at the approval.
      median_seconds_to_fill: filled.length ? 0 : null,
      skipped_by_timing_rules: recent.filter((d) => d.risk.reasons?.includes(OUTSIDE_WINDOW)).length,
    },
    note: 'Orders fill at the made-up price when they are placed; an order you approve fills at the price of that moment.',
  };
}
