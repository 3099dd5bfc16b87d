import { Fragment } from 'react';
import type { PerformanceReport, StrategyResults, TrackRecord } from '../../contract';
import { SeriesChart } from '../core/charts';
import { asSent, fmtNum, fmtPct, fmtSignedPct, fmtUsd, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';
import type { PageKey } from '../core/navigation';
import { useLoad } from '../core/useLoad';
import { loadPerformance, loadTrackRecord } from './api';
import { codeWords, decisionLabel, drawdowns } from './results';

/** Fewer daily snapshots than this make the Sharpe ratio too noisy to read. */
const TRUSTED_DAYS = 60;

function KeyValues({ entries }: { entries: [string, string | number][] }) {
  return (
    <dl className="kv">
      {entries.map(([term, value], i) => (
        <Fragment key={i}>
          <dt>{term}</dt>
          <dd>{value}</dd>
        </Fragment>
      ))}
    </dl>
  );
}

function StrategyRow({ row }: { row: StrategyResults }) {
  const traded = row.trades > 0;
  return (
    <tr>
      <td>
        <b>{row.name}</b>
      </td>
      <td className="muted">{row.kind}</td>
      <td>
        <span className={row.status === 'active' ? 'chip ok' : 'chip'}>{row.status}</span>
      </td>
      <td className="num">{asSent(row.trades)}</td>
      <td className={`num ${signClass(row.realized_pnl)}`}>{traded ? fmtUsd(row.realized_pnl ?? 0) : 'n/a'}</td>
      <td className="num">{traded ? fmtPct(row.win_rate, 0) : 'n/a'}</td>
      <td className="num">{fmtNum(row.profit_factor)}</td>
      <td className={`num ${signClass(row.avg_return)}`}>{traded ? fmtSignedPct(row.avg_return, 2) : 'n/a'}</td>
      <td className="num">{fmtNum(row.t_stat)}</td>
    </tr>
  );
}

function TrackRecordCard({ record }: { record: TrackRecord | null }) {
  return (
    <section className="card stack sm">
      <h2>Signal track record</h2>
      <p className="muted">
        Each quantitative research report logs its stance and the price. After 21 days it is scored against what the stock did.
      </p>
      {record === null ? (
        <div className="skel" />
      ) : (
        <>
          <KeyValues
            entries={[
              ['Scored / pending', `${asSent(record.scored)} / ${asSent(record.pending)}`],
              ['Share of stocks that rose anyway', fmtPct(record.base_rate_up, 0)],
              ...Object.entries(record.by_provider ?? {}).map(([name, p]): [string, string] => [
                `${name} hit rate`,
                `${fmtPct(p.hit_rate, 0)} over ${asSent(p.scored)} ${p.reliable === false ? '(too few to be reliable)' : ''}`,
              ]),
            ]}
          />
          <p className="fine">{record.caveat}</p>
        </>
      )}
    </section>
  );
}

function Report({ report, track, go }: { report: PerformanceReport; track: TrackRecord | null; go: (key: PageKey) => void }) {
  const curve = report.equity_curve ?? [];
  const stats = report.equity_stats;
  const overall = report.overall;
  const decisions = Object.entries(report.decisions_30d ?? {});
  const rejections = Object.entries(report.risk_rejections ?? {});
  const strategies = report.by_strategy ?? [];
  const realized = overall.realized_pnl ?? 0;
  const drawn = curve.length >= 2;

  return (
    <div className="stack">
      <div className="alert info">
        <b>Measured, not modelled.</b> Everything here comes from the bot&apos;s actual fills. Backtests live in the Strategy Lab and are
        never mixed in. Past results do not guarantee future returns.
      </div>

      <div className="kpis">
        <KpiTile
          label="Return"
          value={fmtSignedPct(stats.total_return, 2)}
          cls={signClass(stats.total_return)}
          sub={`${asSent(stats.days)} daily snapshots`}
        />
        <KpiTile label="Max drawdown" value={fmtPct(stats.max_drawdown, 2)} cls="down" />
        <KpiTile
          label="Sharpe (daily, annualized)"
          value={fmtNum(stats.sharpe)}
          sub={stats.days < TRUSTED_DAYS ? 'too few days to trust' : ''}
        />
        <KpiTile label="Closed round trips" value={asSent(overall.trades)} sub="from fills" />
        <KpiTile label="Realized P&L" value={fmtUsd(realized)} cls={signClass(realized)} />
        <KpiTile label="Win rate" value={fmtPct(overall.win_rate, 0)} sub={`profit factor ${fmtNum(overall.profit_factor)}`} />
        <KpiTile label="Avg trade t-stat" value={fmtNum(overall.t_stat)} sub="above ~2 would be notable" />
      </div>

      <section className="card stack sm">
        <h2>Account value</h2>
        <SeriesChart height={280} series={[{ name: 'Account value', area: true, points: curve.map((p) => ({ t: p.day, v: p.equity })) }]} />
        {drawn && (
          <>
            <h3>Drawdown</h3>
            <SeriesChart
              height={120}
              percent
              series={[{ name: 'Drawdown', area: true, color: '--bad', points: drawdowns(curve).map((p) => ({ t: p.day, v: p.drawdown })) }]}
            />
          </>
        )}
        {stats.note && <p className="fine">{stats.note}. One snapshot is stored per day while the background worker runs.</p>}
      </section>

      <section className="card stack sm">
        <div className="row between wrap">
          <h2>By strategy</h2>
          <button type="button" className="link" onClick={() => go('sim')}>
            Manage strategies
          </button>
        </div>
        {strategies.length === 0 ? (
          <div className="empty">No strategies yet.</div>
        ) : (
          <div className="scroll">
            <table className="dense names">
              <thead>
                <tr>
                  <th>Strategy</th>
                  <th>Type</th>
                  <th>Status</th>
                  <th className="num">Round trips</th>
                  <th className="num">Realized P&amp;L</th>
                  <th className="num">Win rate</th>
                  <th className="num">Profit factor</th>
                  <th className="num">Avg return</th>
                  <th className="num">t-stat</th>
                </tr>
              </thead>
              <tbody>
                {strategies.map((row, i) => (
                  <StrategyRow key={i} row={row} />
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>

      <div className="grid2">
        <section className="card stack sm">
          <h2>Decisions, last 30 days</h2>
          {decisions.length === 0 ? (
            <p className="muted">No automated decisions yet.</p>
          ) : (
            <KeyValues entries={decisions.map(([action, count]) => [decisionLabel(action), count])} />
          )}
          <h3>Orders the risk engine rejected</h3>
          {rejections.length === 0 ? (
            <p className="muted">None.</p>
          ) : (
            <KeyValues entries={rejections.map(([code, count]) => [codeWords(code), count])} />
          )}
        </section>
        <TrackRecordCard record={track} />
      </div>

      <p className="fine">{report.note}</p>
    </div>
  );
}

/** The bot's measured record: only what its fills show. */
export function ResultsPage({ go }: { go: (key: PageKey) => void }) {
  const { state } = useLoad(loadPerformance);
  const track = useLoad(loadTrackRecord).value ?? null;

  if (state.status === 'failed') {
    return (
      <div className="alert err" role="alert">
        {state.message}
      </div>
    );
  }
  if (state.status === 'waiting') return <div className="skel" style={{ height: 220 }} />;
  return <Report report={state.value} track={track} go={go} />;
}
