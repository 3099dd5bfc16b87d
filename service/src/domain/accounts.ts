// The person's accounts as the bot's fills left them: the service's internal practice account
// and each connected broker account. Cash, holdings, value, today's change and the closed round
// trips all follow from the fills and the made-up closes, so Holdings, Home, the wallet and
// Results show one story.
import type {
  ClosedPosition,
  ClosedStats,
  ConnectionPortfolio,
  HeldPosition,
  PortfolioRisk,
  PracticePortfolio,
  PracticePosition,
  Wallet,
  WalletAccount,
} from '../../../contract';
import type { ServiceState } from '../state';
import { connectionsOf, newId, type BrokersState, type StoredConnection } from '../state/brokers';
import { fillsOf, type Fill } from '../state/portfolio';
import { marketDay, weekdaysFrom } from './calendar';
import { closeOn, dailyBars } from './market';
import { seededRandom } from './random';
import { dailyReturns, mean, round2, stdev, sum, TRADING_DAYS } from './stats';

/** The account key of the service's internal practice account. */
export const PRACTICE = 'paper';
export const START_CASH = 100_000;

// ---------------------------------------------------------------------------
// Connections.

export function blankConnection(state: BrokersState, nowMs: number): StoredConnection {
  return {
    id: newId(state, 'brk'),
    label: '',
    provider: '',
    status: 'active',
    real_money: false,
    can_trade: true,
    trade_enabled: false,
    active_from: null,
    hint: '',
    max_order_value: null,
    daily_notional_cap: null,
    created: nowMs,
  };
}

const PRACTICE_CAPS = { max_order_value: 5000, daily_notional_cap: 25000 };

/**
 * The connection to the service's own practice account for one user, authorised with the
 * practice caps so the bot can trade fake money at once. Adds nothing when the user has one.
 */
export function seedPracticeConnection(state: ServiceState, userId: string, nowMs: number): StoredConnection {
  const list = connectionsOf(state.brokers, userId);
  const existing = list.find((c) => c.provider === 'paper');
  if (existing) return existing;
  const conn: StoredConnection = {
    ...blankConnection(state.brokers, nowMs),
    label: 'Practice account',
    provider: 'paper',
    trade_enabled: true,
    hint: 'internal practice account',
    ...PRACTICE_CAPS,
  };
  list.push(conn);
  return conn;
}

/** The account a connection's orders fill in: the practice connection fills the practice account. */
export function accountOf(conn: Pick<StoredConnection, 'id' | 'provider'> | null | undefined): string {
  return !conn || conn.provider === 'paper' ? PRACTICE : conn.id;
}

/**
 * What an account held before the bot's first trade: practice money starts at the usual sum, a
 * real-money account with a balance of its own, fixed per account.
 */
export function startingCash(state: ServiceState, userId: string, account: string): number {
  const conn = connectionsOf(state.brokers, userId).find((c) => c.id === account);
  if (!conn?.real_money) return START_CASH;
  return Math.round(5_000 + seededRandom(`broker-account:${account}`)() * 55_000);
}

// ---------------------------------------------------------------------------
// The book of one account.

/** What one strategy holds of one symbol in one account. */
export interface Lot {
  strategy_id: string | null;
  strategy: string;
  kind: string;
  symbol: string;
  qty: number;
  /** Average cost per share. */
  cost: number;
  opened_day: string;
  opened_ts: string;
  stop: number | null;
}

/** A closed round trip, with the strategy that made it. */
export type RoundTrip = ClosedPosition & Pick<Lot, 'strategy_id' | 'kind'>;

export interface Book {
  cash: number;
  lots: Lot[];
  closed: RoundTrip[];
}

/** An account after its fills up to and including a day (all of them without one). */
export function bookOf(fills: readonly Fill[], account: string, startCash: number, upTo?: string): Book {
  const book: Book = { cash: startCash, lots: [], closed: [] };
  for (const f of fills) {
    if (f.account !== account || (upTo !== undefined && f.day > upTo)) continue;
    let lot = book.lots.find((l) => l.strategy_id === f.strategy_id && l.symbol === f.symbol);
    if (f.side === 'buy') {
      book.cash -= f.qty * f.price;
      if (!lot) {
        lot = { strategy_id: f.strategy_id, strategy: f.strategy, kind: f.kind, symbol: f.symbol, qty: 0, cost: 0, opened_day: f.day, opened_ts: f.ts, stop: f.stop };
        book.lots.push(lot);
      }
      lot.cost = (lot.cost * lot.qty + f.price * f.qty) / (lot.qty + f.qty);
      lot.qty += f.qty;
      lot.stop = f.stop ?? lot.stop;
      continue;
    }
    if (!lot) continue;
    const qty = Math.min(f.qty, lot.qty);
    book.cash += qty * f.price;
    book.closed.push({
      strategy_id: lot.strategy_id,
      kind: lot.kind,
      symbol: f.symbol,
      strategy: lot.strategy,
      entry_t: lot.opened_ts,
      exit_t: f.ts,
      qty,
      entry_px: round2(lot.cost),
      exit_px: f.price,
      pnl: round2(qty * (f.price - lot.cost)),
      ret: f.price / lot.cost - 1,
    });
    lot.qty -= qty;
    if (lot.qty <= 0) book.lots.splice(book.lots.indexOf(lot), 1);
  }
  return book;
}

/** A lot's close on a day: the made-up close, or what it cost while there is none. */
function markOf(lot: Lot, day: string, nowMs: number): number {
  return closeOn(lot.symbol, day, nowMs) ?? lot.cost;
}

function valueOn(book: Book, day: string, nowMs: number): number {
  return book.cash + sum(book.lots.map((l) => l.qty * markOf(l, day, nowMs)));
}

export interface AccountFigures {
  equity: number;
  cash: number;
  day_pnl: number;
  /** One entry per symbol, the lots of every strategy together. */
  positions: HeldPosition[];
  book: Book;
}

export function accountFigures(state: ServiceState, userId: string, account: string, nowMs: number): AccountFigures {
  const fills = fillsOf(state.portfolio, userId);
  const start = startingCash(state, userId, account);
  const today = marketDay(nowMs);
  const yesterday = weekdaysFrom(today, -1);
  const book = bookOf(fills, account, start);
  const equity = valueOn(book, today, nowMs);
  const before = valueOn(bookOf(fills, account, start, yesterday), yesterday, nowMs);
  const positions: HeldPosition[] = [];
  for (const lot of book.lots) {
    const held = positions.find((p) => p.symbol === lot.symbol);
    if (held) held.qty += lot.qty;
    else positions.push({ symbol: lot.symbol, qty: lot.qty });
  }
  return { equity: round2(equity), cash: round2(book.cash), day_pnl: round2(equity - before), positions, book };
}

/** An account at the close of a day: its book and its value then. */
export function accountOn(state: ServiceState, userId: string, account: string, day: string, nowMs: number): { book: Book; equity: number } {
  const book = bookOf(fillsOf(state.portfolio, userId), account, startingCash(state, userId, account), day);
  return { book, equity: valueOn(book, day, nowMs) };
}

/** Dollars of orders an account filled on a day, counted against a connection's daily cap. */
export function tradedOn(state: ServiceState, userId: string, account: string, day: string): number {
  return sum(fillsOf(state.portfolio, userId).filter((f) => f.account === account && f.day === day).map((f) => f.qty * f.price));
}

/** Statistics of closed trades; a profit factor only when some trade lost. */
export function closedStats(trades: readonly ClosedPosition[]): ClosedStats {
  const returns = trades.map((t) => t.ret);
  const won = sum(trades.filter((t) => t.pnl > 0).map((t) => t.pnl));
  const lost = -sum(trades.filter((t) => t.pnl < 0).map((t) => t.pnl));
  return {
    trades: trades.length,
    win_rate: trades.length ? trades.filter((t) => t.pnl > 0).length / trades.length : 0,
    profit_factor: lost > 0 ? won / lost : null,
    avg_return: trades.length ? sum(returns) / trades.length : 0,
    best: trades.length ? Math.max(...returns) : 0,
    worst: trades.length ? Math.min(...returns) : 0,
  };
}

export function practicePortfolio(state: ServiceState, userId: string, nowMs: number): PracticePortfolio {
  const figures = accountFigures(state, userId, PRACTICE, nowMs);
  const today = marketDay(nowMs);
  const positions: PracticePosition[] = figures.positions.map(({ symbol, qty }) => {
    const lots = figures.book.lots.filter((l) => l.symbol === symbol);
    const cost = sum(lots.map((l) => l.qty * l.cost)) / qty;
    const close = closeOn(symbol, today, nowMs);
    const price = close ?? cost;
    return {
      symbol,
      qty,
      avg_price: round2(cost),
      price,
      price_is_live: close !== null,
      value: round2(qty * price),
      unrealized: round2(qty * (price - cost)),
      unrealized_pct: price / cost - 1,
      opened_day: lots.map((l) => l.opened_day).sort()[0] ?? today,
    };
  });
  const closed = figures.book.closed.map(({ strategy_id: _id, kind: _kind, ...trip }) => trip);
  return {
    equity: figures.equity,
    cash: figures.cash,
    start_cash: START_CASH,
    unrealized_pnl: round2(sum(positions.map((p) => p.unrealized))),
    realized_pnl: round2(sum(closed.map((c) => c.pnl))),
    total_return: figures.equity / START_CASH - 1,
    positions,
    closed_positions: closed,
    closed_stats: closedStats(closed),
  };
}

export function connectionPortfolio(state: ServiceState, userId: string, conn: StoredConnection, nowMs: number): ConnectionPortfolio {
  const { equity, day_pnl, cash, positions } = accountFigures(state, userId, accountOf(conn), nowMs);
  return { account: { equity, day_pnl, cash }, positions };
}

function walletAccount(id: string, conn: Pick<StoredConnection, 'provider' | 'label' | 'real_money'>, figures: ConnectionPortfolio): WalletAccount {
  return { id, provider: conn.provider, label: conn.label, real_money: conn.real_money, equity: figures.account.equity, cash: figures.account.cash, positions: figures.positions };
}

/** The practice account first, then every active broker connection. */
export function wallet(state: ServiceState, userId: string, nowMs: number): Wallet {
  const practice = accountFigures(state, userId, PRACTICE, nowMs);
  const brokers = connectionsOf(state.brokers, userId).filter((c) => c.status === 'active' && c.provider !== 'paper');
  return {
    accounts: [
      walletAccount(PRACTICE, { provider: 'paper', label: 'Practice account', real_money: false }, { account: practice, positions: practice.positions }),
      ...brokers.map((c) => walletAccount(c.id, c, connectionPortfolio(state, userId, c, nowMs))),
    ],
  };
}

/**
 * The value of the accounts the bot has traded in (the practice account always), one snapshot
 * per weekday from its first fill to today.
 */
export function recordCurve(state: ServiceState, userId: string, nowMs: number): { day: string; equity: number }[] {
  const fills = fillsOf(state.portfolio, userId);
  const accounts = [...new Set([PRACTICE, ...fills.map((f) => f.account)])];
  const today = marketDay(nowMs);
  const first = fills.reduce((earliest, f) => (f.day < earliest ? f.day : earliest), today);
  const curve: { day: string; equity: number }[] = [];
  for (let day = first; day <= today; day = weekdaysFrom(day, 1)) {
    const value = sum(accounts.map((a) => valueOn(bookOf(fills, a, startingCash(state, userId, a), day), day, nowMs)));
    curve.push({ day, equity: round2(value) });
  }
  return curve;
}

/** Every round trip the bot closed, in any account, in the order they closed. */
export function closedTrades(state: ServiceState, userId: string): RoundTrip[] {
  const fills = fillsOf(state.portfolio, userId);
  const accounts = [...new Set(fills.map((f) => f.account))];
  return accounts.flatMap((a) => bookOf(fills, a, 0).closed).sort((x, y) => x.exit_t.localeCompare(y.exit_t));
}

// ---------------------------------------------------------------------------
// Risk of the holdings.

/** One-sided 95 % point of the standard normal. */
const Z95 = 1.645;

/**
 * What-if risk of today's holdings over their last year of daily returns. Losses are given as
 * positive fractions of the holdings' value.
 */
export function portfolioRisk(portfolio: PracticePortfolio, nowMs: number): PortfolioRisk {
  const held = portfolio.positions.filter((p) => p.value > 0);
  const invested = sum(held.map((p) => p.value));
  if (held.length === 0 || invested <= 0) return { note: 'Nothing is held right now, so there is no risk to measure.' };

  const weights = held.map((p) => p.value / invested);
  const series = held.map((p) => dailyReturns(dailyBars(p.symbol, TRADING_DAYS + 1, nowMs).map((b) => b.c)));
  const length = Math.min(...series.map((s) => s.length));
  if (length < 20) return { note: 'The holdings have too little price history to measure their risk.' };
  const aligned = series.map((s) => s.slice(-length));
  const combined = Array.from({ length }, (_, t) => sum(aligned.map((s, i) => (weights[i] ?? 0) * (s[t] ?? 0))));

  const daily = stdev(combined);
  const worst = [...combined].sort((a, b) => a - b).slice(0, Math.max(1, Math.floor(length * 0.05)));
  const market = dailyReturns(dailyBars('SPY', TRADING_DAYS + 1, nowMs).map((b) => b.c)).slice(-length);
  const marketVar = stdev(market) ** 2;
  const mp = mean(combined);
  const mm = mean(market);
  const cov = length > 1 ? sum(combined.map((r, t) => (r - mp) * ((market[t] ?? 0) - mm))) / (length - 1) : 0;
  const largest = held.reduce((a, b) => (b.value > a.value ? b : a));
  const var95 = Z95 * daily;

  return {
    vol_annual: daily * Math.sqrt(TRADING_DAYS),
    var95_1d_parametric: var95,
    var95_1d_usd: Math.round(var95 * invested),
    cvar95_1d_historical: -mean(worst),
    beta: marketVar > 0 ? cov / marketVar : null,
    concentration: {
      effective_positions: 1 / sum(weights.map((w) => w * w)),
      largest: largest.symbol,
      largest_weight: largest.value / invested,
    },
    invested_fraction: portfolio.equity > 0 ? invested / portfolio.equity : 0,
  };
}
