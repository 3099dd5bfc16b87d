import { memo } from 'react';
import type { BacktestMetrics, DateWindow, WalkForwardResult } from '../../contract';
import { asSent, fmtNum, fmtPct, fmtSignedPct, signClass } from '../core/format';
import { periodText } from './period';
import { BacktestResultView } from './BacktestResultView';
import { EdgeVerdictBox } from './EdgeVerdictBox';
import { MetricsGrid } from './MetricsGrid';

function SegmentRow({ name, window, m }: { name: string; window: DateWindow; m: BacktestMetrics }) {
  return (
    <tr>
      <td>
        <b>{name}</b>
      </td>
      <td className="muted">{periodText(window)}</td>
      <td className={`num ${signClass(m.total_return)}`}>{fmtSignedPct(m.total_return)}</td>
      <td className="num">{fmtNum(m.sharpe, 2)}</td>
      <td className="num">{fmtPct(m.max_drawdown)}</td>
      <td className="num">{asSent(m.trades)}</td>
      <td className="num">{fmtPct(m.win_rate, 0)}</td>
      <td className="num">{fmtNum(m.profit_factor, 2)}</td>
    </tr>
  );
}

/** The out-of-sample verdict, how each segment fared, and the test period in full. */
export const WalkForwardView = memo(function WalkForwardView({ wf }: { wf: WalkForwardResult }) {
  const oos = wf.out_of_sample;
  const chosen = Object.entries(wf.chosen_params)
    .map(([name, value]) => `${name}=${value}`)
    .join(', ');
  return (
    <div className="stack">
      <section className="card stack sm">
        <h3>
          Out-of-sample result <span className="chip">{periodText(wf.segments.test)}</span>
        </h3>
        <EdgeVerdictBox v={oos.edge_verdict} />
        <MetricsGrid m={oos} />
      </section>
      <section className="card stack sm">
        <h3>Did it hold up? Train vs validation vs test</h3>
        <div className="scroll">
          <table className="dense">
            <thead>
              <tr>
                <th>Segment</th>
                <th>Period</th>
                <th className="num">Return</th>
                <th className="num">Sharpe</th>
                <th className="num">Max DD</th>
                <th className="num">Trades</th>
                <th className="num">Win rate</th>
                <th className="num">Profit factor</th>
              </tr>
            </thead>
            <tbody>
              <SegmentRow name="Train (parameters chosen here)" window={wf.segments.train} m={wf.train.best} />
              <SegmentRow name="Validation" window={wf.segments.validation} m={wf.validation} />
              <SegmentRow name="Test (never seen)" window={wf.segments.test} m={oos} />
            </tbody>
          </table>
        </div>
        <dl className="kv">
          <dt>Parameter sets tried</dt>
          <dd>{`${asSent(wf.trials)} (the deflated Sharpe above charges for all of them)`}</dd>
          <dt>Chosen parameters</dt>
          <dd>{chosen}</dd>
          <dt>Train-to-validation rank agreement</dt>
          <dd>
            {fmtNum(wf.train_validation_rank_correlation, 2)}{' '}
            <span className="fine">(near 0 or negative means the ranking did not carry over: overfitting)</span>
          </dd>
          <dt>Sharpe change, train to test</dt>
          <dd className={signClass(wf.sharpe_degradation_train_to_test)}>{fmtNum(wf.sharpe_degradation_train_to_test, 2)}</dd>
        </dl>
        <p className="fine">{wf.method}</p>
      </section>
      <BacktestResultView bt={wf.test} title="Test-period equity curve" />
    </div>
  );
});
