// The trade-approval queue. The stand-in's strategies are made up: once a day, each connection the
// bot may trade on gets a few buy proposals, sized within its caps and priced from the same
// made-up bars as the rest of the service, the same ones for the same user, connection and day.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { ApprovalResult, TradeApproval } from '../../../contract';
import { HttpError } from '../errors';
import { requireTrader } from '../guards';
import {
  approvalsOf,
  connectionsOf,
  mayTradeNow,
  newId,
  type BrokersState,
  type StoredApproval,
  type StoredConnection,
} from '../state/brokers';
import { dailyBars, isoDate, seededRandom } from '../synthetic';
import { accountSettings } from './accountState';

export const PROPOSAL_LIFETIME_MS = 4 * 3600 * 1000;

/** About a year of bars: the last close is the price a proposal quotes. */
const HISTORY_DAYS = 260;
const SYMBOLS = ['AAPL', 'MSFT', 'NVDA', 'JPM', 'AMZN', 'GOOGL', 'META', 'XOM', 'KO', 'COST', 'V', 'UNH'];

interface Idea {
  strategy: string;
  reason: string;
  signal: (symbol: string) => string;
}

const IDEAS: readonly Idea[] = [
  {
    strategy: 'Trend follower',
    reason: '20-day average crossed above the 50-day',
    signal: (s) => `${s}'s 20-day average moved above its 50-day average, the start of an uptrend this strategy buys.`,
  },
  {
    strategy: 'Pullback buyer',
    reason: 'RSI(14) under 30 in an uptrend',
    signal: (s) => `${s} is above its 200-day average but fell hard for a few days; its 14-day RSI is under 30.`,
  },
  {
    strategy: 'Breakout',
    reason: 'closed above the 55-day high',
    signal: (s) => `${s} closed above its highest close of the last 55 trading days.`,
  },
];

const round2 = (x: number) => Math.round(x * 100) / 100;
const dollars = (x: number) => `$${Math.round(x).toLocaleString('en-US')}`;

/** One day's proposals for one connection, without ids: always the same for the same inputs. */
export function proposalsFor(userId: string, conn: StoredConnection, nowMs: number): Omit<StoredApproval, 'id'>[] {
  const day = isoDate(nowMs);
  const random = seededRandom(`approvals:${userId}:${conn.id}:${day}`);
  const cap = conn.max_order_value ?? 0;
  const symbols = [...SYMBOLS];
  const count = 2 + Math.floor(random() * 3);
  const proposals: Omit<StoredApproval, 'id'>[] = [];
  while (proposals.length < count && symbols.length > 0) {
    const symbol = symbols.splice(Math.floor(random() * symbols.length), 1)[0] ?? 'AAPL';
    const idea = IDEAS[Math.floor(random() * IDEAS.length)] ?? IDEAS[0]!;
    const price = dailyBars(symbol, HISTORY_DAYS, nowMs).at(-1)?.c ?? 100;
    const qty = Math.floor((cap * (0.3 + random() * 0.6)) / price);
    // Too dear for the cap: the strategy would not propose it.
    if (qty < 1) continue;
    const stop = round2(price * (1 - 0.04 - random() * 0.04));
    const target = round2(price * (1 + 0.08 + random() * 0.08));
    proposals.push({
      connection_id: conn.id,
      side: 'buy',
      qty,
      symbol,
      price,
      stop,
      target,
      strategy: idea.strategy,
      reason: idea.reason,
      created: nowMs,
      expires: nowMs + PROPOSAL_LIFETIME_MS,
      steps: [
        { title: 'Signal', text: idea.signal(symbol) },
        { title: 'Size', text: `${qty} shares at about $${price.toFixed(2)} is ${dollars(qty * price)}, within your ${dollars(cap)} cap per order.` },
        { title: 'Exit plan', text: `A stop at $${stop.toFixed(2)} limits the loss to about ${dollars(qty * (price - stop))}; the target is $${target.toFixed(2)}.` },
      ],
    });
  }
  return proposals;
}

/** Hands out today's proposals for every connection the bot may trade on, once a day each. */
export function feedApprovals(state: BrokersState, userId: string, nowMs: number): void {
  const day = isoDate(nowMs);
  const queue = approvalsOf(state, userId);
  for (const conn of connectionsOf(state, userId)) {
    if (!mayTradeNow(conn, nowMs) || conn.fed_day === day) continue;
    conn.fed_day = day;
    for (const proposal of proposalsFor(userId, conn, nowMs)) queue.push({ id: newId(state, 'apr'), ...proposal });
  }
}

function approvalView(a: StoredApproval): TradeApproval {
  return {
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
  };
}

const decisionSchema = {
  params: { type: 'object', required: ['id'], properties: { id: { type: 'string', minLength: 1, maxLength: 64 } } },
} as const;

async function traderFirst(request: FastifyRequest): Promise<void> {
  requireTrader(request);
}

export const approvalRoutes: FastifyPluginAsync = async (app) => {
  const { store, state, now } = app.service;
  const brokers = state.brokers;

  /** The caller's pending trade, taken off the queue when it has lapsed. */
  function pending(userId: string, id: string): { queue: StoredApproval[]; trade: StoredApproval } {
    const queue = approvalsOf(brokers, userId);
    const trade = queue.find((a) => a.id === id);
    if (!trade) throw new HttpError(404, 'This trade is no longer waiting for you.');
    if (trade.expires <= now()) {
      queue.splice(queue.indexOf(trade), 1);
      throw new HttpError(409, 'This trade expired before it was decided.');
    }
    return { queue, trade };
  }

  app.get('/api/v1/approvals', { preValidation: traderFirst }, async (request): Promise<TradeApproval[]> => {
    const { user } = requireTrader(request);
    const queue = approvalsOf(brokers, user.id);
    const live = queue.filter((a) => a.expires > now());
    queue.splice(0, queue.length, ...live);
    feedApprovals(brokers, user.id, now());
    return queue.map(approvalView);
  });

  app.post<{ Params: { id: string } }>(
    '/api/v1/approvals/:id/approve',
    { schema: decisionSchema, preValidation: traderFirst },
    async (request): Promise<ApprovalResult> => {
      const { user } = requireTrader(request);
      const { queue, trade } = pending(user.id, request.params.id);
      const conn = connectionsOf(brokers, user.id).find((c) => c.id === trade.connection_id);
      if (!conn || !mayTradeNow(conn, now())) {
        queue.splice(queue.indexOf(trade), 1);
        throw new HttpError(409, { error: 'trading_not_authorized' });
      }
      if (state.admin.global_halt) throw new HttpError(409, 'Trading is halted for everyone by the operator.');
      if (trade.side === 'buy' && accountSettings(store, user.id).risk.kill_switch) {
        throw new HttpError(409, { error: 'kill_switch_engaged' });
      }
      const value = trade.qty * trade.price;
      if (value > (conn.max_order_value ?? 0)) {
        throw new HttpError(409, `This order is worth ${dollars(value)}, above your cap of ${dollars(conn.max_order_value ?? 0)} per order.`);
      }
      const day = isoDate(now());
      const spent = conn.spent_day === day ? conn.spent : 0;
      if (spent + value > (conn.daily_notional_cap ?? 0)) {
        throw new HttpError(409, `This order would take today's orders past your cap of ${dollars(conn.daily_notional_cap ?? 0)} per day.`);
      }
      conn.spent_day = day;
      conn.spent = spent + value;
      queue.splice(queue.indexOf(trade), 1);
      return { result: `order placed on ${conn.label}` };
    },
  );

  app.post<{ Params: { id: string } }>(
    '/api/v1/approvals/:id/reject',
    { schema: decisionSchema, preValidation: traderFirst },
    async (request, reply) => {
      const { user } = requireTrader(request);
      // Skipping needs no check: even a lapsed trade simply leaves the queue.
      const queue = approvalsOf(brokers, user.id);
      const at = queue.findIndex((a) => a.id === request.params.id);
      if (at < 0) throw new HttpError(404, 'This trade is no longer waiting for you.');
      queue.splice(at, 1);
      return reply.status(204).send();
    },
  );
};
