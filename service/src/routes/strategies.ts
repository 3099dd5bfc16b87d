// The bot's strategies: kinds, drafts, the out-of-sample backtest gate, readiness for real money,
// starting and pausing, approval mode, a one-off evaluation, execution quality and the decision
// log. A strategy trades only through a broker connection of its owner's, or the practice account.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type {
  ApprovalModeRequest,
  CreateStrategyRequest,
  DecisionLogEntry,
  ExecutionQuality,
  ReadinessReport,
  RunOnceResult,
  Strategy,
  StrategyKindList,
} from '../../../contract';
import { accountSettings } from '../domain/accountSettings';
import { botBacktest } from '../domain/backtest';
import { connectionOf, executionQuality, KINDS_WARNING, readiness, runOnce, settle, start } from '../domain/bot';
import { DAILY_DEFAULTS, strategyKinds } from '../domain/strategies';
import { HttpError } from '../errors';
import { requireTrader } from '../guards';
import { connectionsOf } from '../state/brokers';
import { decisionsOf, newStrategyId, strategiesOf, type StoredStrategy } from '../state/strategies';

export const HALTED = 'Trading is halted for everyone by the operator. No strategy can start until it is resumed.';

const KINDS = strategyKinds();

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
      kind: { type: 'string', enum: Object.keys(KINDS) },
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

export const strategyRoutes: FastifyPluginAsync = async (app) => {
  const { store, state, now, testing } = app.service;
  const slice = state.strategies;

  function own(userId: string, id: string): StoredStrategy {
    const s = strategiesOf(slice, userId).find((x) => x.id === id);
    if (!s) throw new HttpError(404, 'Strategy not found.');
    return s;
  }

  app.get('/api/v1/strategies/kinds', { preValidation: traderFirst }, async (): Promise<StrategyKindList> => ({
    warning: KINDS_WARNING,
    kinds: { ...KINDS },
  }));

  app.get('/api/v1/strategies', { preValidation: traderFirst }, async (request): Promise<Strategy[]> => {
    const { user } = requireTrader(request);
    return settle(state, user.id).map(strategyView);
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
      params: kind?.daily ? { ...DAILY_DEFAULTS, ...(body.params as Record<string, number>) } : {},
      last_backtest: null,
      created: now(),
      activated: null,
      unproven: false,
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
    s.last_backtest = { ...botBacktest({ kind: s.kind, symbols: s.symbols, params: s.params }, now()), version: s.version, ran: now() };
    return strategyView(s);
  });

  app.get<{ Params: { id: string } }>('/api/v1/strategies/:id/readiness', { schema: { params: idParams }, preValidation: traderFirst }, async (request): Promise<ReadinessReport> => {
    const { user } = requireTrader(request);
    return readiness(app.service, user, own(user.id, request.params.id));
  });

  app.post<{ Params: { id: string }; Body: { accept_unproven?: boolean } | null }>(
    '/api/v1/strategies/:id/activate',
    { schema: activateSchema, preValidation: traderFirst },
    async (request): Promise<Strategy> => {
      const { user } = requireTrader(request);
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
    return { results: runOnce(app.service, user.id) };
  });

  app.get<{ Querystring: { days: number } }>('/api/v1/trading/execution-quality', { schema: qualityQuery, preValidation: traderFirst }, async (request): Promise<ExecutionQuality> => {
    const { user } = requireTrader(request);
    return executionQuality(app.service, user.id, request.query.days);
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
