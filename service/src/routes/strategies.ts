// The bot's strategies: kinds, drafts, the out-of-sample backtest gate, readiness for real money,
// starting and pausing, approval mode, a one-off evaluation, execution quality and the decision
// log. A strategy trades only through a broker connection of its owner's, or the practice account.
import * as v from 'valibot';
import {
  ActivateOverride,
  ApprovalModeRequest,
  CreateStrategyRequest,
  DailyStrategyParams,
  DecisionLog,
  DetailAnswer,
  ExecutionQuality,
  ReadinessReport,
  RunOnceResult,
  Strategies,
  Strategy,
  StrategyKindList,
} from '../../../contract';
import { accountSettings } from '../domain/accountSettings';
import { botBacktest } from '../domain/backtest';
import { connectionOf, executionQuality, KINDS_WARNING, readiness, runOnce, settle, start } from '../domain/bot';
import { DAILY_DEFAULTS, strategyKinds } from '../domain/strategies';
import { HttpError } from '../errors';
import { idParams, limited, NoContent, textOf, type Routes } from '../schema';
import { connectionsOf } from '../state/brokers';
import { decisionsOf, newStrategyId, strategiesOf, type StoredStrategy } from '../state/strategies';

export const HALTED = 'Trading is halted for everyone by the operator. No strategy can start until it is resumed.';

const KINDS = strategyKinds();

const dailyParams = v.strictObject({ ...limited(DailyStrategyParams, { risk_per_trade_pct: v.picklist([0.5, 1, 2, 3]) }).entries });

const createBody = limited(CreateStrategyRequest, {
  name: v.optional(textOf(100)),
  kind: v.picklist(Object.keys(KINDS)),
  symbols: v.pipe(v.array(v.pipe(v.string(), v.regex(/^[A-Za-z][A-Za-z.-]{0,9}$/))), v.minLength(1), v.maxLength(30)),
  params: v.union([dailyParams, v.record(v.string(), v.never())]),
  allocation_pct: v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(100)),
  connection_id: v.nullable(textOf(64)),
});

/** The first start sends no body; the second, after the person accepted unproven real money, the override. */
const activateBody = v.nullable(v.partial(ActivateOverride));

const decisionsQuery = v.object({ limit: v.optional(v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(1000)), 300) });
const qualityQuery = v.object({ days: v.optional(v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(365)), 30) });
const liveTradingSwitch = v.object({ on: v.boolean() });

function strategyView(s: StoredStrategy): Strategy {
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

export const strategyRoutes: Routes = async (app) => {
  const { store, state, now, testing } = app.service;
  const slice = state.strategies;
  const trader = { guard: 'trader' } as const;
  const onStrategy = { config: trader, schema: { params: idParams, response: { 200: Strategy } } };

  function own(userId: string, id: string): StoredStrategy {
    const s = strategiesOf(slice, userId).find((x) => x.id === id);
    if (!s) throw new HttpError(404, 'Strategy not found.');
    return s;
  }

  app.get('/api/v1/strategies/kinds', { config: trader, schema: { response: { 200: StrategyKindList } } }, async () => ({
    warning: KINDS_WARNING,
    kinds: { ...KINDS },
  }));

  app.get('/api/v1/strategies', { config: trader, schema: { response: { 200: Strategies } } }, async (request) =>
    settle(state, request.caller.user.id).map(strategyView),
  );

  app.post('/api/v1/strategies', { config: trader, schema: { body: createBody, response: { 201: Strategy } } }, async (request, reply) => {
    const { user } = request.caller;
    const body = request.body;
    const connectionId = body.connection_id === null ? null : String(body.connection_id);
    if (connectionId !== null) {
      const conn = connectionsOf(state.brokers, user.id).find((c) => c.id === connectionId && c.status === 'active');
      // Someone else's connection reads exactly like one that does not exist.
      if (!conn) throw new HttpError(404, 'Broker connection not found.');
      if (!conn.can_trade) throw new HttpError(409, 'This account is view only: the bot cannot trade on it.');
    }
    const kind = Object.hasOwn(KINDS, body.kind) ? KINDS[body.kind] : undefined;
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
      params: kind?.daily ? { ...DAILY_DEFAULTS, ...body.params } : {},
      last_backtest: null,
      created: now(),
      activated: null,
      unproven: false,
      evaluated_day: null,
    };
    strategiesOf(slice, user.id).push(s);
    reply.status(201);
    return strategyView(s);
  });

  app.delete('/api/v1/strategies/:id', { config: trader, schema: { params: idParams, response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    const s = own(user.id, request.params.id);
    if (s.status === 'active') throw new HttpError(409, 'Pause the strategy before deleting it.');
    const list = strategiesOf(slice, user.id);
    list.splice(list.indexOf(s), 1);
    reply.status(204);
  });

  app.post('/api/v1/strategies/:id/backtest', onStrategy, async (request) => {
    const { user } = request.caller;
    const s = own(user.id, request.params.id);
    s.last_backtest = { ...botBacktest({ kind: s.kind, symbols: s.symbols, params: s.params }, now()), version: s.version, ran: now() };
    return strategyView(s);
  });

  app.get('/api/v1/strategies/:id/readiness', { config: trader, schema: { params: idParams, response: { 200: ReadinessReport } } }, async (request) => {
    const { user } = request.caller;
    return readiness(app.service, user, own(user.id, request.params.id));
  });

  app.post(
    '/api/v1/strategies/:id/activate',
    { config: trader, schema: { params: idParams, body: activateBody, response: { 200: Strategy } } },
    async (request) => {
      const { user } = request.caller;
      settle(state, user.id);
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
        const report = readiness(app.service, user, s);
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
      start(app.service, user.id, s, unproven);
      return strategyView(s);
    },
  );

  app.post('/api/v1/strategies/:id/pause', onStrategy, async (request) => {
    const { user } = request.caller;
    const s = own(user.id, request.params.id);
    if (s.status === 'active') s.status = 'paused';
    return strategyView(s);
  });

  app.post('/api/v1/strategies/:id/approval', { ...onStrategy, schema: { ...onStrategy.schema, body: ApprovalModeRequest } }, async (request) => {
    const { user } = request.caller;
    const s = own(user.id, request.params.id);
    s.approval = request.body.mode;
    return strategyView(s);
  });

  app.post('/api/v1/strategies/run-once', { config: trader, schema: { response: { 200: RunOnceResult } } }, async (request) => ({
    results: runOnce(app.service, request.caller.user.id),
  }));

  app.get('/api/v1/trading/execution-quality', { config: trader, schema: { querystring: qualityQuery, response: { 200: ExecutionQuality } } }, async (request) =>
    executionQuality(app.service, request.caller.user.id, request.query.days),
  );

  app.get('/api/v1/quant/decisions', { config: trader, schema: { querystring: decisionsQuery, response: { 200: DecisionLog } } }, async (request) =>
    decisionsOf(slice, request.caller.user.id).slice(0, request.query.limit),
  );

  if (testing.switchLiveTrading === true) {
    /** End-to-end runs connect a real-money account on a server otherwise kept on practice money. */
    app.post('/api/v1/dev/live-trading', { config: { guard: 'anyone' }, schema: { body: liveTradingSwitch, response: { 200: DetailAnswer } } }, async (request) => {
      state.brokers.live_trading = request.body.on;
      return { detail: request.body.on ? 'Real-money brokers on.' : 'Real-money brokers off.' };
    });
  }
};
