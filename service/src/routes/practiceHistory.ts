// The service's internal practice account (fake money): a made-up but repeatable trading history
// per user, replayed day by day over the same bars as the rest of the stand-in. Holdings shows its
// positions and risk, Results its measured record, Home its value over time; all come from one
// replay, so the figures agree wherever they are shown.
import type { ClosedPosition, ClosedStats, EquitySnapshot, PracticePortfolio, PracticePosition } from '../../../contract';
import { sum } from '../stats';
import { dailyBars, seededRandom, weekdays } from '../synthetic';
import { historyBars } from './stocks';

export const START_CASH = 100_000;
/** Weekdays of history, today included. */
export const HISTORY_DAYS = 90;
/** The practice account never holds more than this many stocks at once. */
const MAX_POSITIONS = 4;
const UNIVERSE = ['AAPL', 'MSFT', 'NVDA', 'JPM', 'AMZN', 'KO', 'XOM', 'COST'] as const;

/** The strategies that traded the practice account; the names match the ones proposing trades. */
export const HISTORY_STRATEGIES = [
  { id: 'practice-trend', name: 'Trend follower', kind: 'trend_ema' },
  { id: 'practice-pullback', name: 'Pullback buyer', kind: 'rsi_reversion' },
] as const;

const round2 = (x: number) => Math.round(x * 100) / 100;
/** Fills are stamped in the middle of the New York session. */
const fillTime = (day: string) => `${day}T15:30:00Z`;

interface Holding {
  symbol: string;
  strategy: string;
  qty: number;
  entry: number;
  openedDay: string;
  closeOn: number;
}

/** What happened on the practice account, day by day. */
export interface PracticeHistory {
  days: string[];
  curve: EquitySnapshot[];
  cash: number;
  open: Holding[];
  closed: ClosedPosition[];
  /** Per day: positions opened and closed, and signals the risk engine refused (by reason). */
  entries: number[];
  exits: number[];
  rejections: { day: number; reason: string }[];
  /** Closes by symbol, aligned with `days`. */
  closes: Record<string, number[]>;
}

/** The last `count` closes of a symbol up to today, on the bars Check a stock and the quotes use. */
export function recentCloses(symbol: string, count: number, nowMs: number): number[] {
  return dailyBars(symbol, historyBars(symbol), nowMs)
    .slice(-count)
    .map((b) => b.c);
}

export function replayPracticeAccount(userId: string, nowMs: number): PracticeHistory {
  const days = weekdays(HISTORY_DAYS, nowMs);
  const closes: Record<string, number[]> = {};
  for (const symbol of UNIVERSE) closes[symbol] = recentCloses(symbol, days.length, nowMs);
  const priceOf = (symbol: string, day: number) => closes[symbol]?.[day] ?? 0;

  const random = seededRandom(`practice:${userId}`);
  let cash = START_CASH;
  const open: Holding[] = [];
  const closed: ClosedPosition[] = [];
  const curve: EquitySnapshot[] = [];
  const entries = days.map(() => 0);
  const exits = days.map(() => 0);
  const rejections: PracticeHistory['rejections'] = [];

  days.forEach((day, d) => {
    // Exits first, so their cash can pay for the day's entries.
    for (const h of [...open]) {
      if (h.closeOn !== d) continue;
      const exit = priceOf(h.symbol, d);
      cash += h.qty * exit;
      closed.push({
        symbol: h.symbol,
        strategy: h.strategy,
        entry_t: fillTime(h.openedDay),
        exit_t: fillTime(day),
        qty: h.qty,
        entry_px: h.entry,
        exit_px: exit,
        pnl: round2(h.qty * (exit - h.entry)),
        ret: exit / h.entry - 1,
      });
      open.splice(open.indexOf(h), 1);
      exits[d] = (exits[d] ?? 0) + 1;
    }
    const equityNow = cash + open.reduce((s, h) => s + h.qty * priceOf(h.symbol, d), 0);
    // On today's bar a signal would still be waiting for the person's OK, so none is filled.
    if (d < days.length - 1 && random() < 0.3) {
      const free = UNIVERSE.filter((s) => !open.some((h) => h.symbol === s));
      const symbol = free[Math.floor(random() * free.length)] ?? UNIVERSE[0];
      const strategy = HISTORY_STRATEGIES[Math.floor(random() * HISTORY_STRATEGIES.length)] ?? HISTORY_STRATEGIES[0];
      const price = priceOf(symbol, d);
      const qty = Math.floor((equityNow * (0.12 + random() * 0.1)) / price);
      const holdFor = 4 + Math.floor(random() * 18);
      if (open.length >= MAX_POSITIONS) rejections.push({ day: d, reason: 'max_open_positions' });
      else if (qty < 1 || qty * price > cash) rejections.push({ day: d, reason: 'insufficient_buying_power' });
      else {
        cash -= qty * price;
        open.push({ symbol, strategy: strategy.name, qty, entry: price, openedDay: day, closeOn: d + holdFor });
        entries[d] = (entries[d] ?? 0) + 1;
      }
    }
    const equity = cash + open.reduce((s, h) => s + h.qty * priceOf(h.symbol, d), 0);
    curve.push({ day, equity: round2(equity) });
  });

  return { days, curve, cash: round2(cash), open, closed, entries, exits, rejections, closes };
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

export function practicePortfolio(history: PracticeHistory): PracticePortfolio {
  const last = history.days.length - 1;
  const positions: PracticePosition[] = history.open.map((h) => {
    const price = history.closes[h.symbol]?.[last] ?? h.entry;
    const value = h.qty * price;
    return {
      symbol: h.symbol,
      qty: h.qty,
      avg_price: h.entry,
      price,
      price_is_live: true,
      value: round2(value),
      unrealized: round2(value - h.qty * h.entry),
      unrealized_pct: price / h.entry - 1,
      opened_day: h.openedDay,
    };
  });
  const equity = history.curve.at(-1)?.equity ?? START_CASH;
  return {
    equity,
    cash: history.cash,
    start_cash: START_CASH,
    unrealized_pnl: round2(sum(positions.map((p) => p.unrealized))),
    realized_pnl: round2(sum(history.closed.map((c) => c.pnl))),
    total_return: equity / START_CASH - 1,
    positions,
    closed_positions: history.closed,
    closed_stats: closedStats(history.closed),
  };
}
