import { memo, useMemo } from 'react';
import type { BacktestResult, BacktestTrade } from '../../contract';
import { SeriesChart } from '../core/charts';
import type { ChartSeries } from '../core/charts';
import { asSent, fmtNum, fmtSignedPct, fmtUsd, signClass } from '../core/format';
import { periodText } from './period';
import { EdgeVerdictBox } from './EdgeVerdictBox';
import { equityPoints } from './equityPoints';
import { MetricsGrid } from './MetricsGrid';
import { WindowedTable } from './WindowedTable';

const DEFAULT_TITLE = 'Equity curve';
const TRADES_BOX_HEIGHT = 340;

export interface BacktestResultViewProps {
  bt: BacktestResult;
  title?: string;
}

/** A backtest's summary, curves, trades, data warnings and caveats. */
export const BacktestResultView = memo(function BacktestResultView({ bt, title = DEFAULT_TITLE }: BacktestResultViewProps) {
  const curves = useMemo<ChartSeries[]>(() => {
    const series: ChartSeries[] = [{ name: 'Strategy', points: equityPoints(bt.equity_curve), area: true }];
    if (bt.benchmark_curve) series.push({ name: 'Benchmark (SPY)', points: equityPoints(bt.benchmark_curve), color: '--c7', dashed: true });
    return series;
  }, [bt.equity_curve, bt.benchmark_curve]);
  const drawdown = useMemo<ChartSeries[]>(
    () => [{ name: 'Drawdown', points: bt.drawdown_curve.map((p) => ({ t: p.t, v: p.dd })), color: '--bad', area: true }],
    [bt.drawdown_curve],
  );
  const quality = Object.entries(bt.data_quality ?? {}).filter(([, q]) => q.warnings.length > 0);
  const caveats = bt.caveats;

  return (
    <div className="stack">
      {title === DEFAULT_TITLE && (
        <section className="card stack sm">
          <h3>
            {bt.title} <span className="chip">{periodText(bt.window)}</span>
          </h3>
          <EdgeVerdictBox v={bt.metrics.edge_verdict} />
          <MetricsGrid m={bt.metrics} />
        </section>
      )}
      <section className="card stack sm">
        <h3>{title}</h3>
        <SeriesChart series={curves} height={300} />
        <h4>Drawdown</h4>
        <SeriesChart series={drawdown} height={130} percent />
      </section>
      <TradesCard trades={bt.trades} exits={bt.metrics.exits} />
      {quality.length > 0 && (
        <div className="alert warn">
          <b>Data quality:</b> {quality.map(([symbol, q]) => `${symbol}: ${q.warnings.join(' ')}`).join(' ')}
        </div>
      )}
      {caveats.length > 0 && (
        <ul className="facts fine">
          {caveats.map((c, i) => (
            <li key={i}>{c}</li>
          ))}
        </ul>
      )}
    </div>
  );
});

function TradesCard({ trades, exits }: { trades: BacktestTrade[]; exits: Record<string, number> }) {
  const count = trades.length;
  // Newest first: the last trade of the record is the first row.
  const row = (i: number) => {
    const t = trades[count - 1 - i]!;
    return (
      <tr key={count - 1 - i}>
        <td>
          <b>{t.symbol}</b>
        </td>
        <td>{t.entry_t}</td>
        <td>{t.exit_t}</td>
        <td className="num">{asSent(t.qty)}</td>
        <td className="num">{fmtNum(t.entry_px, 2)}</td>
        <td className="num">{fmtNum(t.exit_px, 2)}</td>
        <td className={`num ${signClass(t.pnl)}`}>{fmtUsd(t.pnl, 2)}</td>
        <td className={`num ${signClass(t.ret)}`}>{fmtSignedPct(t.ret, 2)}</td>
        <td className="muted">{t.reason}</td>
      </tr>
    );
  };
  return (
    <section className="card stack sm">
      <h3>
        Trades <span className="chip">{`${count} shown`}</span>{' '}
        <span className="fine">
          {'exits: ' +
            Object.entries(exits)
              .map(([reason, n]) => `${reason} ${n}`)
              .join(' · ')}
        </span>
      </h3>
      <WindowedTable
        label="Trades"
        maxHeight={TRADES_BOX_HEIGHT}
        columns={9}
        count={count}
        row={row}
        head={
          <tr>
            <th>Symbol</th>
            <th>Entry</th>
            <th>Exit</th>
            <th className="num">Shares</th>
            <th className="num">Entry px</th>
            <th className="num">Exit px</th>
            <th className="num">P&amp;L</th>
            <th className="num">Return</th>
            <th>Why exited</th>
          </tr>
        }
      />
    </section>
  );
}
