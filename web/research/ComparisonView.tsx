import { memo, useMemo } from 'react';
import type { StrategyComparison } from '../../contract';
import { SeriesChart } from '../core/charts';
import type { ChartSeries } from '../core/charts';
import { asSent, fmtNum, fmtPct, fmtSignedPct, signClass } from '../core/format';
import { equityPoints } from './equityPoints';

const EDGE_CHIPS: Record<string, string> = { evidence: 'chip ok', weak: 'chip warnc' };

/** Several strategies on the same symbols and window: their curves and figures side by side. */
export const ComparisonView = memo(function ComparisonView({ cmp }: { cmp: StrategyComparison }) {
  const rows = cmp.rows;
  const series = useMemo<ChartSeries[]>(() => {
    const lines: ChartSeries[] = rows.map((r) => ({ name: r.title, points: equityPoints(r.equity_curve) }));
    if (cmp.benchmark_curve) lines.push({ name: 'Benchmark', points: equityPoints(cmp.benchmark_curve), color: '--c7', dashed: true });
    return lines;
  }, [rows, cmp.benchmark_curve]);
  const bench = rows[0]?.metrics.benchmark;
  return (
    <section className="card stack sm">
      <h3>Strategy comparison</h3>
      <SeriesChart series={series} height={300} />
      <div className="scroll">
        <table className="dense">
          <thead>
            <tr>
              <th>Strategy</th>
              <th className="num">Return</th>
              <th className="num">Sharpe</th>
              <th className="num">Sortino</th>
              <th className="num">Max DD</th>
              <th className="num">Trades</th>
              <th className="num">Win rate</th>
              <th className="num">PF</th>
              <th className="num">P(Sharpe&gt;0)</th>
              <th>Edge</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => {
              const m = r.metrics;
              const level = m.edge_verdict.level;
              return (
                <tr key={i}>
                  <td>
                    <b>{r.title}</b>
                  </td>
                  <td className={`num ${signClass(m.total_return)}`}>{fmtSignedPct(m.total_return)}</td>
                  <td className="num">{fmtNum(m.sharpe, 2)}</td>
                  <td className="num">{fmtNum(m.sortino, 2)}</td>
                  <td className="num">{fmtPct(m.max_drawdown)}</td>
                  <td className="num">{asSent(m.trades)}</td>
                  <td className="num">{fmtPct(m.win_rate, 0)}</td>
                  <td className="num">{fmtNum(m.profit_factor, 2)}</td>
                  <td className="num">{fmtPct(m.psr, 0)}</td>
                  <td>
                    <span className={Object.hasOwn(EDGE_CHIPS, level) ? EDGE_CHIPS[level] : 'chip'}>{level}</span>
                  </td>
                </tr>
              );
            })}
            {bench && (
              <tr>
                <td className="muted">Benchmark (buy and hold)</td>
                <td className="num">{fmtSignedPct(bench.total_return)}</td>
                <td className="num">{fmtNum(bench.sharpe, 2)}</td>
                <td />
                <td className="num">{fmtPct(bench.max_drawdown)}</td>
                <td colSpan={5} />
              </tr>
            )}
          </tbody>
        </table>
      </div>
      <p className="fine">
        {`${cmp.note ?? ''} In-sample comparison: picking the winner from this table and trading it is exactly how overfitting happens. Confirm with walk-forward.`}
      </p>
    </section>
  );
});
