import type { BacktestMetrics } from '../../contract';
import { asSent, fmtNum, fmtPct, fmtSignedPct, fmtUsd, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';

/** Against how many trials the Sharpe ratio was deflated; without a count nothing is claimed. */
function trialsLine(m: BacktestMetrics): string {
  if (!Number.isFinite(m.trials)) return `deflated: ${fmtPct(m.dsr, 0)}`;
  return m.trials > 1 ? `deflated: ${fmtPct(m.dsr, 0)} (${m.trials} trials)` : 'single trial';
}

/** The headline figures of a backtest, a walk-forward segment or a comparison row. */
export function MetricsGrid({ m }: { m: BacktestMetrics }) {
  const bench = m.benchmark;
  return (
    <div className="kpis">
      <KpiTile
        label="Total return"
        value={fmtSignedPct(m.total_return)}
        cls={signClass(m.total_return)}
        sub={bench ? `benchmark ${fmtSignedPct(bench.total_return)}` : `CAGR ${fmtSignedPct(m.cagr)}`}
      />
      <KpiTile label="Sharpe ratio" value={fmtNum(m.sharpe, 2)} sub={bench ? `benchmark ${fmtNum(bench.sharpe, 2)}` : 'annualized'} />
      <KpiTile label="Sortino ratio" value={fmtNum(m.sortino, 2)} sub="downside risk only" />
      <KpiTile label="Max drawdown" value={fmtPct(m.max_drawdown)} cls="down" sub={`${asSent(m.max_drawdown_days)} days under water`} />
      <KpiTile label="Win rate" value={fmtPct(m.win_rate, 0)} sub={`${asSent(m.trades)} trades`} />
      <KpiTile label="Profit factor" value={fmtNum(m.profit_factor, 2)} sub="gross win / gross loss" />
      <KpiTile
        label="Avg trade"
        value={fmtSignedPct(m.avg_trade_return, 2)}
        cls={signClass(m.avg_trade_return)}
        sub={`${fmtNum(m.avg_bars_held, 0)} bars held`}
      />
      <KpiTile
        label="Prob. Sharpe > 0"
        value={fmtPct(m.psr, 0)}
        sub={trialsLine(m)}
      />
      {typeof m.costs_paid === 'number' && (
        <KpiTile label="Costs paid" value={fmtUsd(m.costs_paid, 0)} sub={`exposure ${fmtNum(m.exposure_pct, 0)}%`} />
      )}
      {bench && typeof bench.beta === 'number' && (
        <KpiTile
          label="Beta / alpha"
          value={`${fmtNum(bench.beta, 2)} / ${fmtSignedPct(bench.alpha_annual)}`}
          sub={`info ratio ${fmtNum(bench.information_ratio, 2)}`}
        />
      )}
    </div>
  );
}
