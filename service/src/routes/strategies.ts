// The bot's strategies: kinds, drafts, the out-of-sample backtest gate, readiness for real money,
// starting and pausing, approval mode, a one-off evaluation, execution quality and the decision
// log. A strategy trades only through a broker connection of its owner's, or the practice account.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type {
  ApprovalModeRequest,
  CreateStrategyRequest,
  DecisionLogEntry,
  ExecutionQuality,
  ReadinessCheck,
  ReadinessReport,
  RunOnceItem,
  RunOnceResult,
  Strategy,
  StrategyKindList,
} from '../../../contract';
import { HttpError } from '../errors';
import { requireTrader } from '../guards';
import type { ServiceState } from '../state';
import { approvalsOf, connectionsOf, newId, type StoredConnection } from '../state/brokers';
import { PROPOSAL_LIFETIME_MS } from './approvals';
import { seedPracticeConnection } from './brokers';
import { decisionsOf, newStrategyId, strategiesOf, type StoredStrategy } from '../state/strategies';
import { dailyBars, isoDate, seededRandom } from '../synthetic';
import type { User } from '../store';
import { HISTORY_BARS, KINDS_WARNING, STRATEGY_KINDS, coreReasoning, readingAt, runBacktest, wantsToHold } from '../strategySignals';
import { accountSettings } from './accountState';

/** Practice trading days a strategy needs before it counts as proven. */
export const PAPER_DAYS = 20;
export const PAPER_TRADES = 5;
/** Evaluations written when a strategy starts: the trading days it would have seen just before. */
export const REPLAY_DAYS = 60;
export const MAX_LOG = 600;
export const HALTED = 'Trading is halted for everyone by the operator. No strategy can start until it is resumed.';

const DAY_MS = 24 * 3600 * 1000;
/** The risk engine's reason for a buy refused outside the account's trading window. */
export const OUTSIDE_WINDOW = 'outside_trading_window';

const NEW_YORK_TIME = new Intl.DateTimeFormat('en-GB', { timeZone: 'America/New_York', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** "HH:MM" in New York at a clock time, comparable with the risk limits' window as text. */
export function newYorkTime(ms: number): string {
  return NEW_YORK_TIME.format(ms);
}
const DAILY_DEFAULTS: Record<string, number> = { risk_per_trade_pct: 1, park_idle: 1, market_filter: 0 };
const round2 = (x: number) => Math.round(x * 100) / 100;

const idParams = {
  type: 'object',
  required: ['id'],
  properties: { id: { type: 'string', minLength: 1, maxLength: 64 } },
} as const;

const createSchema = {
  body: {
    type: 'object',
    required: ['kind', 'symbols', 'params', 'allocation_pct', 'connection_id', 'approval'],
    properties: {
      name: { type: 'string', maxLength: 100 },
      kind: { type: 'string', enum: Object.keys(STRATEGY_KINDS) },
      symbols: {
        type: 'array',
        minItems: 1,
        maxItems: 30,
        items: { type: 'string', pattern: '^[A-Za-z][A-Za-z.-]{0,9}$' },
      },
      params: {
        type: 'object',
        additionalProperties: false,
        properties: {
          risk_per_trade_pct: { type: 'number', enum: [0.5, 1, 2, 3] },
          park_idle: { type: 'integer', enum: [0, 1] },
          market_filter: { type: 'integer', enum: [0, 1] },
        },
      },
      allocation_pct: { type: 'integer', minimum: 1, maximum: 100 },
      connection_id: { type: ['string', 'null'], maxLength: 64 },
      approval: { type: 'string', enum: ['ask', 'auto'] },
    },
  },
} as const;

const approvalSchema = {
  params: idParams,
  body: { type: 'object', required: ['mode'], properties: { mode: { type: 'string', enum: ['ask', 'auto'] } } },
} as const;

const activateSchema = {
  params: idParams,
  body: { type: ['object', 'null'], properties: { accept_unproven: { type: 'boolean' } } },
} as const;

const decisionsQuery = {
  querystring: { type: 'object', properties: { limit: { type: 'integer', minimum: 1, maximum: 1000, default: 300 } } },
} as const;

const qualityQuery = {
  querystring: { type: 'object', properties: { days: { type: 'integer', minimum: 1, maximum: 365, default: 30 } } },
} as const;

async function traderFirst(request: FastifyRequest): Promise<void> {
  requireTrader(request);
}

export function strategyView(s: StoredStrategy): Strategy {
  const backtest = s.last_backtest && s.last_backtest.version === s.version ? s.last_backtest : null;
  return {
    id: s.id,
    name: s.name,
    kind: s.kind,
    status: s.status,
    version: s.version,
    approval: s.approval,
    symbols: [...s.symbols],
    allocation_pct: s.allocation_pct,
    connection_id: s.connection_id,
    last_backtest: backtest ? { summary: backtest.summary, gate: backtest.gate } : null,
  };
}

/** The connection a strategy trades through, when it is still there and active. */
function connectionOf(state: ServiceState, userId: string, s: StoredStrategy): StoredConnection | undefined {
  return connectionsOf(state.brokers, userId).find((c) => c.id === s.connection_id && c.status === 'active');
}

const modeOf = (conn: StoredConnection | undefined) => (conn?.real_money ? 'live' : 'paper');

/** One evaluation of one stock on one day: what the strategy saw, proposed, and what came of it. */
function decide(
  s: StoredStrategy,
  symbol: string,
  bars: ReturnType<typeof dailyBars>,
  at: number,
  mode: string,
  id: string,
  risk: RiskView,
): DecisionLogEntry {
  const holding = Object.hasOwn(s.held, symbol);
  const wants = wantsToHold(s.kind, bars, at, holding);
  const reading = readingAt(bars, at);
  const ts = `${bars[at]?.t ?? ''}T20:05:00.000Z`;
  const inputs: DecisionLogEntry['inputs'] = { strategy: s.name, ...reading };
  if (s.kind === 'morlesk_core') inputs.reasoning = coreReasoning(bars, at, holding);
  const random = seededRandom(`decision:${id}`);

  if (!holding && wants) {
    const budget = (100_000 * s.allocation_pct) / 100 / Math.max(1, s.symbols.length);
    const qty = Math.max(1, Math.floor(Math.min(budget, risk.maxOrder) / reading.close));
    const stop = round2(reading.close * 0.94);
    const reasons: string[] = [];
    if (risk.killSwitch) reasons.push('kill_switch_engaged');
    if (risk.outsideWindow) reasons.push(OUTSIDE_WINDOW);
    if (random() < 0.12) reasons.push(random() < 0.5 ? 'max_open_positions' : 'sector_concentration');
    const approved = reasons.length === 0;
    const waits = approved && s.approval === 'ask' && mode !== 'replay';
    if (approved) s.held[symbol] = qty;
    return {
      id,
      ts,
      symbol,
      action: 'enter',
      mode,
      proposal: { side: 'buy', qty, price: reading.close, stop },
      risk: approved ? { approved: true } : { approved: false, reasons },
      ...(approved ? { order_state: waits ? 'awaiting_approval' : 'filled', order_id: `ord-${id}` } : {}),
      inputs,
    };
  }
  if (holding && !wants) {
    const qty = s.held[symbol] ?? 0;
    delete s.held[symbol];
    // Selling never needs the risk engine's room; it only reduces exposure.
    const waits = s.approval === 'ask' && mode !== 'replay';
    return {
      id,
      ts,
      symbol,
      action: 'exit',
      mode,
      proposal: { side: 'sell', qty, price: reading.close },
      risk: { approved: true },
      order_state: waits ? 'awaiting_approval' : 'filled',
      order_id: `ord-${id}`,
      inputs,
    };
  }
  return {
    id,
    ts,
    symbol,
    action: holding ? 'hold' : 'skip',
    mode,
    proposal: {},
    risk: { note: holding ? 'still holding: the exit condition is not met' : 'no entry signal' },
    inputs,
  };
}

export interface RiskView {
  killSwitch: boolean;
  /** Now is outside the account's trading window: no new buys. */
  outsideWindow?: boolean;
  /** Dollars. */
  maxOrder: number;
}

/**
 * Evaluates every stock of a strategy on the bars `back` trading days before the latest one,
 * oldest first, moving its holdings as it decides.
 */
export function evaluateStrategy(s: StoredStrategy, backs: readonly number[], mode: string, risk: RiskView, nowMs: number): DecisionLogEntry[] {
  const entries: DecisionLogEntry[] = [];
  const series = s.symbols.map((symbol) => [symbol, dailyBars(symbol.toUpperCase(), HISTORY_BARS, nowMs)] as const);
  for (const back of backs) {
    const at = HISTORY_BARS - 1 - back;
    for (const [symbol, bars] of series) {
      const id = `${s.id}-${bars[at]?.t ?? back}-${symbol}-${mode}`;
      entries.push(decide(s, symbol, bars, at, mode, id, risk));
    }
  }
  return entries;
}

export const strategyRoutes: FastifyPluginAsync = async (app) => {
  const { store, state, now, testing } = app.service;
  const slice = state.strategies;

  function own(userId: string, id: string): StoredStrategy {
    const s = strategiesOf(slice, userId).find((x) => x.id === id);
    if (!s) throw new HttpError(404, 'Strategy not found.');
    return s;
  }

  /** A strategy whose connection went away stops: the broker can no longer take its orders. */
  function settle(userId: string): StoredStrategy[] {
    const list = strategiesOf(slice, userId);
    for (const s of list) {
      if (s.status === 'active' && s.connection_id !== null && !connectionOf(state, userId, s)) s.status = 'paused';
    }
    return list;
  }

  function log(userId: string, entries: DecisionLogEntry[]): void {
    const list = decisionsOf(slice, userId);
    list.unshift(...entries.reverse());
    list.length = Math.min(list.length, MAX_LOG);
  }

  function evaluateDays(userId: string, s: StoredStrategy, backs: readonly number[], mode: string): DecisionLogEntry[] {
    const { kill_switch, max_order_value, window_start, window_end } = accountSettings(store, userId).risk;
    // Replayed days are judged as at their close; only an evaluation now meets the window.
    const at = newYorkTime(now());
    const outsideWindow = mode !== 'replay' && (at < window_start || at > window_end);
    return evaluateStrategy(s, backs, mode, { killSwitch: kill_switch, maxOrder: max_order_value, outsideWindow }, now());
  }

  /** Trades of an "ask" strategy wait in the approval queue of the account they would go through. */
  function queueForApproval(userId: string, s: StoredStrategy, conn: StoredConnection, entries: DecisionLogEntry[]): void {
    const queue = approvalsOf(state.brokers, userId);
    for (const d of entries) {
      if (d.order_state !== 'awaiting_approval') continue;
      const price = Number(d.proposal.price ?? 0);
      const stop = typeof d.proposal.stop === 'number' ? d.proposal.stop : null;
      queue.push({
        id: newId(state.brokers, 'apr'),
        connection_id: conn.id,
        side: d.proposal.side === 'buy' ? 'buy' : 'sell',
        qty: d.proposal.qty ?? 0,
        symbol: d.symbol,
        price,
        stop,
        target: null,
        strategy: s.name,
        reason: d.action === 'enter' ? 'every layer agrees' : 'the exit condition holds',
        created: now(),
        expires: now() + PROPOSAL_LIFETIME_MS,
        steps: [
          { title: 'Signal', text: d.action === 'enter' ? `${d.symbol}: ${s.name} would buy on today's close.` : `${d.symbol}: ${s.name} would sell on today's close.` },
          { title: 'Risk engine', text: 'Approved: within your limits at the time of the evaluation.' },
        ],
      });
    }
  }

  function readiness(user: User, s: StoredStrategy): ReadinessReport {
    const userId = user.id;
    const conn = connectionOf(state, userId, s);
    const backtest = s.last_backtest && s.last_backtest.version === s.version ? s.last_backtest : null;
    const paper = decisionsOf(slice, userId).filter((d) => d.mode === 'paper' && String(d.id).startsWith(`${s.id}-`));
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
    const earliest = remaining === 0 ? null : nthWeekdayAfter(now(), remaining);
    return {
      ready,
      passed,
      total: checks.length,
      summary: ready ? 'Every check passed: it may trade real money.' : 'It has to prove itself on practice money before it trades real money.',
      earliest_paper_completion: earliest,
      checks,
    };
  }

  app.get('/api/v1/strategies/kinds', { preValidation: traderFirst }, async (): Promise<StrategyKindList> => ({
    warning: KINDS_WARNING,
    kinds: { ...STRATEGY_KINDS },
  }));

  app.get('/api/v1/strategies', { preValidation: traderFirst }, async (request): Promise<Strategy[]> => {
    const { user } = requireTrader(request);
    return settle(user.id).map(strategyView);
  });

  app.post<{ Body: CreateStrategyRequest }>('/api/v1/strategies', { schema: createSchema, preValidation: traderFirst }, async (request, reply) => {
    const { user } = requireTrader(request);
    const body = request.body;
    const connectionId = body.connection_id === null ? null : String(body.connection_id);
    if (connectionId !== null) {
      const conn = connectionsOf(state.brokers, user.id).find((c) => c.id === connectionId && c.status === 'active');
      // Someone else's connection reads exactly like one that does not exist.
      if (!conn) throw new HttpError(404, 'Broker connection not found.');
      if (!conn.can_trade) throw new HttpError(409, 'This account is view only: the bot cannot trade on it.');
    }
    const kind = STRATEGY_KINDS[body.kind];
    const name = (body.name ?? '').trim() || (kind?.title ?? body.kind);
    const s: StoredStrategy = {
      id: newStrategyId(slice),
      name,
      kind: body.kind,
      status: 'draft',
      version: 1,
      approval: body.approval,
      symbols: body.symbols.map((x) => x.toUpperCase()),
      allocation_pct: body.allocation_pct,
      connection_id: connectionId,
      params: kind?.daily ? { ...DAILY_DEFAULTS, ...(body.params as Record<string, number>) } : {},
      last_backtest: null,
      created: now(),
      activated: null,
      unproven: false,
      held: {},
      evaluated_day: null,
    };
    strategiesOf(slice, user.id).push(s);
    return reply.status(201).send(strategyView(s));
  });

  app.delete<{ Params: { id: string } }>('/api/v1/strategies/:id', { schema: { params: idParams }, preValidation: traderFirst }, async (request, reply) => {
    const { user } = requireTrader(request);
    const s = own(user.id, request.params.id);
    if (s.status === 'active') throw new HttpError(409, 'Pause the strategy before deleting it.');
    const list = strategiesOf(slice, user.id);
    list.splice(list.indexOf(s), 1);
    return reply.status(204).send();
  });

  app.post<{ Params: { id: string } }>('/api/v1/strategies/:id/backtest', { schema: { params: idParams }, preValidation: traderFirst }, async (request): Promise<Strategy> => {
    const { user } = requireTrader(request);
    const s = own(user.id, request.params.id);
    s.last_backtest = { ...runBacktest({ kind: s.kind, symbols: s.symbols, endMs: now() }), version: s.version, ran: now() };
    return strategyView(s);
  });

  app.get<{ Params: { id: string } }>('/api/v1/strategies/:id/readiness', { schema: { params: idParams }, preValidation: traderFirst }, async (request): Promise<ReadinessReport> => {
    const { user } = requireTrader(request);
    return readiness(user, own(user.id, request.params.id));
  });

  app.post<{ Params: { id: string }; Body: { accept_unproven?: boolean } | null }>(
    '/api/v1/strategies/:id/activate',
    { schema: activateSchema, preValidation: traderFirst },
    async (request): Promise<Strategy> => {
      const { user } = requireTrader(request);
      settle(user.id);
      const s = own(user.id, request.params.id);
      if (s.status === 'active') return strategyView(s);
      if (state.admin.global_halt) throw new HttpError(409, HALTED);
      if (accountSettings(store, user.id).risk.kill_switch) throw new HttpError(409, { error: 'kill_switch_engaged' });
      const backtest = s.last_backtest && s.last_backtest.version === s.version ? s.last_backtest : null;
      if (!backtest) throw new HttpError(409, { error: 'backtest_required' });
      if (!backtest.gate.passed) throw new HttpError(409, { error: 'backtest_failed', reasons: backtest.gate.reasons });
      const conn = s.connection_id === null ? undefined : connectionOf(state, user.id, s);
      if (s.connection_id !== null) {
        if (!conn) throw new HttpError(409, { error: 'connection_unavailable' });
        if (!conn.trade_enabled) throw new HttpError(409, { error: 'trading_not_authorized' });
        if (conn.real_money && conn.provider.endsWith('_live') && !state.brokers.live_trading) {
          throw new HttpError(403, { error: 'live_trading_disabled' });
        }
      }
      let unproven = false;
      if (conn?.real_money) {
        const report = readiness(user, s);
        const failing = report.checks.filter((c) => !c.passed);
        if (failing.length > 0) {
          // Only the practice record may be waived by the person; the rest protects the account.
          const canOverride = failing.every((c) => c.group === 'paper');
          if (!(canOverride && request.body?.accept_unproven === true)) {
            throw new HttpError(409, { error: 'not_ready_for_live', failed: failing.map((c) => c.title), can_override: canOverride });
          }
          unproven = true;
        }
      }
      s.status = 'active';
      s.unproven = unproven;
      const first = s.activated === null;
      s.activated = now();
      // A first start replays the trading days just before it, so the log shows how it decides.
      if (first) {
        const backs = Array.from({ length: REPLAY_DAYS }, (_, i) => REPLAY_DAYS - i);
        log(user.id, evaluateDays(user.id, s, backs, 'replay'));
        // What the replay bought was never bought: the strategy starts with nothing.
        s.held = {};
      }
      return strategyView(s);
    },
  );

  app.post<{ Params: { id: string } }>('/api/v1/strategies/:id/pause', { schema: { params: idParams }, preValidation: traderFirst }, async (request): Promise<Strategy> => {
    const { user } = requireTrader(request);
    const s = own(user.id, request.params.id);
    if (s.status === 'active') s.status = 'paused';
    return strategyView(s);
  });

  app.post<{ Params: { id: string }; Body: ApprovalModeRequest }>('/api/v1/strategies/:id/approval', { schema: approvalSchema, preValidation: traderFirst }, async (request): Promise<Strategy> => {
    const { user } = requireTrader(request);
    const s = own(user.id, request.params.id);
    s.approval = request.body.mode;
    return strategyView(s);
  });

  app.post('/api/v1/strategies/run-once', { preValidation: traderFirst }, async (request): Promise<RunOnceResult> => {
    const { user } = requireTrader(request);
    const active = settle(user.id).filter((s) => s.status === 'active');
    const results: RunOnceItem[] = [];
    const today = isoDate(now());
    for (const s of active) {
      if (state.admin.global_halt) {
        results.push({ skipped: 'global_trading_halt' });
        continue;
      }
      if (s.evaluated_day === today) {
        results.push({ note: `${s.name} was already evaluated today.` });
        continue;
      }
      s.evaluated_day = today;
      const conn = s.connection_id === null ? seedPracticeConnection(state, user.id, now()) : connectionOf(state, user.id, s);
      const entries = evaluateDays(user.id, s, [0], modeOf(s.connection_id === null ? undefined : conn));
      log(user.id, entries);
      if (conn) queueForApproval(user.id, s, conn, entries);
      for (const d of entries) {
        if (d.action !== 'enter' && d.action !== 'exit') continue;
        results.push({
          symbol: d.symbol,
          action: d.action,
          state: d.order_state ?? 'rejected_by_risk_engine',
          ...(d.risk.reasons?.length ? { reason: d.risk.reasons.join(', ') } : {}),
        });
      }
    }
    return { results };
  });

  app.get<{ Querystring: { days: number } }>('/api/v1/trading/execution-quality', { schema: qualityQuery, preValidation: traderFirst }, async (request): Promise<ExecutionQuality> => {
    const { user } = requireTrader(request);
    const since = isoDate(now() - request.query.days * DAY_MS);
    const recent = decisionsOf(slice, user.id).filter((d) => d.mode !== 'replay' && d.ts.slice(0, 10) >= since);
    const orders = recent.filter((d) => d.order_id);
    const filled = orders.filter((d) => d.order_state === 'filled');
    const slips = filled.map((d) => seededRandom(`slip:${String(d.order_id)}`)() * 8 - 1);
    const seconds = filled.map((d) => 1 + Math.floor(seededRandom(`fill:${String(d.order_id)}`)() * 40)).sort((a, b) => a - b);
    return {
      strategy: {
        orders: orders.length,
        fill_rate_pct: orders.length ? round2((filled.length / orders.length) * 100) : null,
        avg_slippage_bps: slips.length ? round2(slips.reduce((a, b) => a + b, 0) / slips.length) : null,
        median_seconds_to_fill: seconds.length ? (seconds[Math.floor(seconds.length / 2)] ?? null) : null,
        skipped_by_timing_rules: recent.filter((d) => d.risk.reasons?.includes(OUTSIDE_WINDOW)).length,
      },
      note: 'Practice fills are simulated at the close; broker fills are as your broker reported them.',
    };
  });

  app.get<{ Querystring: { limit: number } }>('/api/v1/quant/decisions', { schema: decisionsQuery, preValidation: traderFirst }, async (request): Promise<DecisionLogEntry[]> => {
    const { user } = requireTrader(request);
    return decisionsOf(slice, user.id).slice(0, request.query.limit);
  });

  if (testing.switchLiveTrading === true) {
    /** End-to-end runs connect a real-money account on a server otherwise kept on practice money. */
    app.post<{ Body: { on: boolean } }>(
      '/api/v1/dev/live-trading',
      { schema: { body: { type: 'object', required: ['on'], properties: { on: { type: 'boolean' } } } } },
      async (request) => {
        state.brokers.live_trading = request.body.on;
        return { detail: request.body.on ? 'Real-money brokers on.' : 'Real-money brokers off.' };
      },
    );
  }
};

/** The n-th weekday after the day of `ms`, as "YYYY-MM-DD". */
export function nthWeekdayAfter(ms: number, n: number): string {
  const day = new Date(isoDate(ms) + 'T00:00:00Z');
  let left = n;
  while (left > 0) {
    day.setUTCDate(day.getUTCDate() + 1);
    const dow = day.getUTCDay();
    if (dow !== 0 && dow !== 6) left -= 1;
  }
  return isoDate(day.getTime());
}
