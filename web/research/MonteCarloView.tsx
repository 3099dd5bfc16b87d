import { memo } from 'react';
import type { MonteCarloResult, ReturnPercentiles } from '../../contract';
import { asSent, fmtPct, fmtSignedPct, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';

const PERCENTILES: (keyof ReturnPercentiles)[] = ['p5', 'p25', 'p50', 'p75', 'p95'];

/** How the single backtest's return spreads when its daily returns are drawn again at random. */
export const MonteCarloView = memo(function MonteCarloView({ mc }: { mc: MonteCarloResult }) {
  const sim = mc.monte_carlo;
  return (
    <section className="card stack sm">
      <h3>{`Monte Carlo: ${asSent(sim.paths)} resampled histories`}</h3>
      {typeof sim.note === 'string' ? (
        <p className="muted">{sim.note}</p>
      ) : (
        <>
          <div className="kpis">
            {PERCENTILES.map((key) => {
              const value = sim.total_return?.[key];
              return <KpiTile key={key} label={`Return, ${key.slice(1)}th pct`} value={fmtSignedPct(value)} cls={signClass(value)} />;
            })}
            <KpiTile label="Chance of a loss" value={fmtPct(sim.prob_loss, 0)} />
            <KpiTile label="Drawdown, median" value={fmtPct(sim.max_drawdown?.p50)} cls="down" />
            <KpiTile label="Drawdown, bad case (5th)" value={fmtPct(sim.max_drawdown?.p5)} cls="down" />
          </div>
          <p className="fine">
            {`${sim.method}. Shows how much of the single backtest result could be luck of ordering. Actual backtest return: ${fmtSignedPct(mc.metrics?.total_return)}.`}
          </p>
        </>
      )}
    </section>
  );
});
