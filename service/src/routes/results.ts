// The measured record (Results, and Home's value chart) and the research signals' track record.
// The record is built from the practice account's replayed fills only, never from a backtest.
import type { FastifyPluginAsync } from 'fastify';
import type { ClosedPosition, DecisionLogEntry, EquitySnapshot, EquityStats, PerformanceReport, StrategyResults, TrackRecord } from '../../../contract';
import { requireTrader, requireUser } from '../guards';
import { mean, stdev, sum } from '../stats';
import { isoDate, seededRandom } from '../synthetic';
import { decisionsOf } from '../state/strategies';
import { ownedStrategies } from './engine';
import { closedStats, HISTORY_STRATEGIES, replayPracticeAccount, type PracticeHistory } from './practiceHistory';

const YEAR = 252;
const DECISION_WINDOW_MS = 30 * 24 * 3600 * 1000;
/** A provider's hit rate over fewer scored reports than this is noise. */
export const RELIABLE_AFTER = 30;

/** t-statistic of the mean; null with fewer than two values or no spread. */
function tStat(xs: readonly number[]): number | null {
  const sd = stdev(xs);
  return xs.length >= 2 && sd > 0 ? mean(xs) / (sd / Math.sqrt(xs.length)) : null;
}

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
    sharpe: sd > 0 ? (mean(returns) / sd) * Math.sqrt(YEAR) : null,
    note: `Snapshots start on ${curve[0]?.day}`,
  };
}

function tradeFigures(trades: readonly ClosedPosition[]) {
  const stats = closedStats(trades);
  return {
    trades: stats.trades,
    realized_pnl: Math.round(sum(trades.map((t) => t.pnl)) * 100) / 100,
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

/** What the person's own strategies decided, as their decision log holds it. */
export interface OwnRecord {
  strategies: ReturnType<typeof ownedStrategies>;
  decisions: readonly DecisionLogEntry[];
}

export function performanceReport(history: PracticeHistory, own: OwnRecord, nowMs: number): PerformanceReport {
  const { trades, realized_pnl, win_rate, profit_factor, t_stat } = tradeFigures(history.closed);
  const traded: StrategyResults[] = HISTORY_STRATEGIES.map((s) => ({
    strategy_id: s.id,
    name: s.name,
    kind: s.kind,
    status: 'stopped',
    ...tradeFigures(history.closed.filter((c) => c.strategy === s.name)),
  }));
  // The person's own strategies have no fills on the practice account yet.
  const ownRows: StrategyResults[] = own.strategies.map((s) => ({
    strategy_id: s.id,
    name: s.name,
    kind: s.kind,
    status: s.status,
    ...tradeFigures([]),
  }));

  const since = nowMs - DECISION_WINDOW_MS;
  const sinceDay = isoDate(since);
  const from = Math.max(0, history.days.findIndex((d) => d >= sinceDay));
  const entered = sum(history.entries.slice(from));
  const exited = sum(history.exits.slice(from));
  const refused = history.rejections.filter((r) => r.day >= from);
  const evaluations = (history.days.length - from) * HISTORY_STRATEGIES.length;
  const logged = own.decisions.filter((d) => Date.parse(d.ts) >= since);
  // The log says "skip" where the strategy saw no signal.
  const loggedWords = logged.map((d) => (d.action === 'skip' ? 'none' : d.action));
  const words = [
    ...Array<string>(Math.max(0, evaluations - entered - exited - refused.length)).fill('none'),
    ...Array<string>(entered).fill('enter'),
    ...Array<string>(exited).fill('exit'),
    ...loggedWords,
  ];
  const rejectedReasons = [
    ...history.rejections.map((r) => r.reason),
    ...own.decisions.filter((d) => d.risk?.approved === false).flatMap((d) => d.risk.reasons ?? []),
  ];

  return {
    equity_curve: history.curve,
    equity_stats: equityStats(history.curve),
    overall: { trades, realized_pnl, win_rate, profit_factor, t_stat },
    by_strategy: [...traded, ...ownRows],
    decisions_30d: tally(words),
    risk_rejections: tally(rejectedReasons),
    note: "Measured on the practice account's fills. A broker account joins the record once the bot has traded on it.",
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

export const resultRoutes: FastifyPluginAsync = async (app) => {
  const { state, now } = app.service;

  app.get('/api/v1/quant/performance', async (request): Promise<PerformanceReport> => {
    const { user } = requireTrader(request);
    const own = { strategies: ownedStrategies(state, user.id), decisions: decisionsOf(state.strategies, user.id) };
    return performanceReport(replayPracticeAccount(user.id, now()), own, now());
  });

  app.get('/api/v1/research/track-record', async (request): Promise<TrackRecord> => {
    requireUser(request);
    return trackRecord(now());
  });
};
