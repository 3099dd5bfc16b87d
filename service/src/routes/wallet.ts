// Balances and positions of the person's accounts: each connected broker account, and the
// service's internal practice account. Broker figures are made up from the connection and the
// day's bars, so they hold still through a day and move with the market from one day to the next;
// the shares the person's strategies bought through a connection are held there too.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { ConnectionPortfolio, Wallet, WalletAccount } from '../../../contract';
import { HttpError } from '../errors';
import { requireTrader } from '../guards';
import type { ServiceState } from '../state';
import { connectionsOf, type StoredConnection } from '../state/brokers';
import { strategiesOf } from '../state/strategies';
import { isoDate, seededRandom } from '../synthetic';
import { practicePortfolio, recentCloses, replayPracticeAccount } from './practiceHistory';

const SYMBOLS = ['AAPL', 'MSFT', 'NVDA', 'JPM', 'AMZN', 'GOOGL', 'META', 'XOM', 'KO', 'COST', 'V', 'UNH'];
const round2 = (x: number) => Math.round(x * 100) / 100;

/** The internal practice account as one account among the others. */
function practiceAccount(userId: string, nowMs: number): ConnectionPortfolio {
  const history = replayPracticeAccount(userId, nowMs);
  const p = practicePortfolio(history);
  const yesterday = history.curve.at(-2)?.equity ?? p.equity;
  return {
    account: { equity: p.equity, day_pnl: round2(p.equity - yesterday), cash: p.cash },
    positions: p.positions.map(({ symbol, qty }) => ({ symbol, qty })),
  };
}

/** Shares the person's strategies hold through a broker connection, by symbol. */
export function botHoldings(state: ServiceState, userId: string, conn: StoredConnection): Record<string, number> {
  const held: Record<string, number> = {};
  for (const s of strategiesOf(state.strategies, userId)) {
    if (s.connection_id !== conn.id) continue;
    for (const [symbol, qty] of Object.entries(s.held)) held[symbol] = (held[symbol] ?? 0) + qty;
  }
  return held;
}

/**
 * A broker account's figures: the made-up holdings are the same for the same person, connection
 * and day; the bot's shares come on top of them.
 */
export function brokerAccount(userId: string, conn: StoredConnection, nowMs: number, bot: Record<string, number> = {}): ConnectionPortfolio {
  if (conn.provider === 'paper') return practiceAccount(userId, nowMs);
  const random = seededRandom(`broker-account:${userId}:${conn.id}:${isoDate(nowMs)}`);
  const base = conn.real_money ? 5_000 + random() * 55_000 : 25_000 + random() * 125_000;
  const pool = [...SYMBOLS];
  const count = Math.floor(random() * 5);
  let cash = base;
  let dayPnl = 0;
  const positions: ConnectionPortfolio['positions'] = [];
  for (let i = 0; i < count; i++) {
    const symbol = pool.splice(Math.floor(random() * pool.length), 1)[0] ?? 'AAPL';
    const [before = 0, today = 0] = recentCloses(symbol, 2, nowMs);
    const qty = Math.floor((base * (0.08 + random() * 0.12)) / today);
    if (qty < 1) continue;
    cash -= qty * today;
    dayPnl += qty * (today - before);
    positions.push({ symbol, qty });
  }
  for (const [symbol, qty] of Object.entries(bot)) {
    if (qty <= 0) continue;
    const [before = 0, today = 0] = recentCloses(symbol, 2, nowMs);
    dayPnl += qty * (today - before);
    const mine = positions.find((p) => p.symbol === symbol);
    if (mine) mine.qty += qty;
    else positions.push({ symbol, qty });
  }
  const held = positions.reduce((sum, p) => sum + p.qty * (recentCloses(p.symbol, 1, nowMs)[0] ?? 0), 0);
  return { account: { equity: round2(cash + held), day_pnl: round2(dayPnl), cash: round2(cash) }, positions };
}

function walletAccount(id: string, conn: Pick<StoredConnection, 'provider' | 'label' | 'real_money'>, figures: ConnectionPortfolio): WalletAccount {
  return {
    id,
    provider: conn.provider,
    label: conn.label,
    real_money: conn.real_money,
    equity: figures.account.equity,
    cash: figures.account.cash,
    positions: figures.positions,
  };
}

/** The allow-list and the sign-in are checked before anything in the request is read. */
async function traderFirst(request: FastifyRequest): Promise<void> {
  requireTrader(request);
}

export const walletRoutes: FastifyPluginAsync = async (app) => {
  const { state, now } = app.service;
  const active = (userId: string) => connectionsOf(state.brokers, userId).filter((c) => c.status === 'active');

  app.get('/api/v1/wallet', { preValidation: traderFirst }, async (request): Promise<Wallet> => {
    const { user } = requireTrader(request);
    const brokers = active(user.id).filter((c) => c.provider !== 'paper');
    return {
      accounts: [
        walletAccount('paper', { provider: 'paper', label: 'Practice account', real_money: false }, practiceAccount(user.id, now())),
        ...brokers.map((c) => walletAccount(c.id, c, brokerAccount(user.id, c, now(), botHoldings(state, user.id, c)))),
      ],
    };
  });

  app.get<{ Params: { id: string } }>(
    '/api/v1/portfolio/connections/:id',
    {
      schema: { params: { type: 'object', required: ['id'], properties: { id: { type: 'string', minLength: 1, maxLength: 64 } } } },
      preValidation: traderFirst,
    },
    async (request): Promise<ConnectionPortfolio> => {
      const { user } = requireTrader(request);
      // Another person's connection is answered like a missing one.
      const conn = active(user.id).find((c) => c.id === request.params.id);
      if (!conn) throw new HttpError(404, 'Broker connection not found.');
      return brokerAccount(user.id, conn, now(), botHoldings(state, user.id, conn));
    },
  );
};
