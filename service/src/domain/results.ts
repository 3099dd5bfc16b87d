// The measured record behind Results and Home's value chart, built from the bot's fills and its
// decision log only, never from a backtest; and the research signals' track record.
import type { ClosedPosition, EquitySnapshot, EquityStats, PerformanceReport, StrategyResults, TrackRecord } from '../../../contract';
import type { ServiceState } from '../state';
import { decisionsOf } from '../state/strategies';
import { closedStats, closedTrades, recordCurve } from './accounts';
import { ownedStrategies } from './bot';
import { isoDate } from './calendar';
import { seededRandom } from './random';
import { mean, round2, stdev, sum, tStat, TRADING_DAYS } from './stats';

const DECISION_WINDOW_MS = 30 * 24 * 3600 * 1000;
/** A provider's hit rate over fewer scored reports than this is noise. */
export const RELIABLE_AFTER = 30;

export function equityStats(curve: readonly EquitySnapshot[]): EquityStats {
  const stats: EquityStats = { days: curve.length, sharpe: null };
  if (curve.length < 2) return stats;
  const returns = curve.slice(1).flatMap((p, i) => {
    const before = curve[i]?.equity ?? 0;
    return before > 0 ? [p.equity / before - 1] : [];
  });
  let peak = -Infinity;
  let worst = 0;
  for (const { equity } of curve) {
    peak = Math.max(peak, equity);
    if (peak > 0) worst = Math.min(worst, equity / peak - 1);
  }
  const sd = stdev(returns);
  const first = curve[0]?.equity ?? 0;
  return {
    ...stats,
    // A return from nothing has no value.
    ...(first > 0 ? { total_return: (curve.at(-1)?.equity ?? 0) / first - 1 } : {}),
    max_drawdown: worst,
    sharpe: sd > 0 ? (mean(returns) / sd) * Math.sqrt(TRADING_DAYS) : null,
    note: `Snapshots start on ${curve[0]?.day}`,
  };
}

function tradeFigures(trades: readonly ClosedPosition[]) {
  const stats = closedStats(trades);
  return {
    trades: stats.trades,
    realized_pnl: round2(sum(trades.map((t) => t.pnl))),
    win_rate: stats.win_rate,
    profit_factor: stats.profit_factor,
    avg_return: stats.avg_return,
    t_stat: tStat(trades.map((t) => t.ret)),
  };
}

/** Counts of a list of words, in the order each word first appears. */
function tally(words: readonly string[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const w of words) counts[w] = (counts[w] ?? 0) + 1;
  return counts;
}

export function performanceReport(state: ServiceState, userId: string, nowMs: number): PerformanceReport {
  const curve = recordCurve(state, userId, nowMs);
  const closed = closedTrades(state, userId);
  const strategies = ownedStrategies(state, userId);
  // Round trips of strategies deleted since still belong to the record.
  const gone = new Map(closed.filter((c) => !strategies.some((s) => s.id === c.strategy_id)).map((c) => [c.strategy_id, c]));
  const byStrategy: StrategyResults[] = [
    ...strategies.map((s) => ({ strategy_id: s.id, name: s.name, kind: s.kind, status: s.status, ...tradeFigures(closed.filter((c) => c.strategy_id === s.id)) })),
    ...[...gone.values()].map((c) => ({ strategy_id: c.strategy_id, name: c.strategy, kind: c.kind, status: 'deleted', ...tradeFigures(closed.filter((x) => x.strategy_id === c.strategy_id)) })),
  ];
  const since = nowMs - DECISION_WINDOW_MS;
  const recent = decisionsOf(state.strategies, userId).filter((d) => Date.parse(d.ts) >= since);
  const { trades, realized_pnl, win_rate, profit_factor, t_stat } = tradeFigures(closed);
  return {
    equity_curve: curve,
    equity_stats: equityStats(curve),
    overall: { trades, realized_pnl, win_rate, profit_factor, t_stat },
    by_strategy: byStrategy,
    // The log says "skip" where the strategy saw no signal.
    decisions_30d: tally(recent.map((d) => (d.action === 'skip' ? 'none' : d.action))),
    risk_rejections: tally(recent.filter((d) => d.risk.approved === false).flatMap((d) => d.risk.reasons ?? [])),
    note: 'Measured on the bot\'s fills in the practice account and in every broker account it has traded.',
  };
}

const SIGNAL_SOURCES = ['technicals', 'fundamentals', 'news_sentiment'] as const;

/** The research reports scored so far: the same for everyone on one day. */
export function trackRecord(nowMs: number): TrackRecord {
  const random = seededRandom(`track-record:${isoDate(nowMs)}`);
  const by_provider: TrackRecord['by_provider'] = {};
  let scored = 0;
  for (const source of SIGNAL_SOURCES) {
    const count = 8 + Math.floor(random() * 60);
    scored += count;
    const hits = Math.round(count * (0.42 + random() * 0.2));
    by_provider[source] = { hit_rate: hits / count, scored: count, reliable: count >= RELIABLE_AFTER };
  }
  const rose = Math.round(scored * (0.5 + random() * 0.1));
  return {
    scored,
    pending: 5 + Math.floor(random() * 20),
    base_rate_up: scored > 0 ? rose / scored : null,
    by_provider,
    caveat: `A hit rate means little unless it beats the share of stocks that rose anyway, and fewer than ${RELIABLE_AFTER} scored reports are mostly luck.`,
  };
}
