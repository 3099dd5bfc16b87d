// Everything Check a stock shows for an analysis that could be made, below the ticker form.
import { Fragment, type ReactNode } from 'react';
import type { AnalysisChartRow, StockAnalysisReport, Technicals } from '../../contract';
import { PriceChart, ReturnHistogram, SeriesChart, type ChartPoint, type PriceLevel } from '../core/charts';
import { asSent, fmtNum, fmtPct, fmtSignedPct, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';
import { CoreLayersView } from '../trading/CoreLayersView';
import { ThinkingCard } from './ThinkingCard';

/** How many anomalies the card lists: the most recent ones. */
const SHOWN_ANOMALIES = 6;

/** The first two supports and the first two resistances, as the price chart draws them. */
export function chartLevels(levels: StockAnalysisReport['support_resistance']): PriceLevel[] {
  return [
    ...levels.support.slice(0, 2).map((l) => ({ price: l.price, kind: 'support' })),
    ...levels.resistance.slice(0, 2).map((l) => ({ price: l.price, kind: 'resistance' })),
  ];
}

function points(rows: readonly AnalysisChartRow[], field: 'rsi' | 'macd' | 'macds'): ChartPoint[] {
  return rows.filter((r) => r[field] !== null && r[field] !== undefined).map((r) => ({ t: r.t, v: r[field] }));
}

function Terms({ items }: { items: [string, ReactNode][] }) {
  return (
    <dl className="kv">
      {items.map(([term, value]) => (
        <Fragment key={term}>
          <dt>{term}</dt>
          <dd>{value}</dd>
        </Fragment>
      ))}
    </dl>
  );
}

function Kpis({ a, t }: { a: StockAnalysisReport; t: Technicals }) {
  const { ci95, p_up: pUp } = a.probability;
  return (
    <div className="kpis">
      <KpiTile
        label={`${a.symbol} close`}
        value={fmtNum(t.close, 2)}
        sub={`ATR ${fmtNum(t.atr14, 2)} (${fmtNum(t.atr_pct, 2)}%)`}
      />
      <KpiTile
        label="Stance"
        value={<span className={`chip stance ${a.stance.label}`}>{a.stance.label}</span>}
        sub="from measured evidence"
      />
      <KpiTile label="Regime" value={a.regime.label} cls="word" sub={`vol percentile ${fmtNum(a.regime.vol_percentile, 0)}`} />
      <KpiTile
        label="Trend (63d)"
        value={fmtSignedPct(a.trend.drift_annual, 0)}
        cls={signClass(a.trend.drift_annual)}
        sub={`t = ${fmtNum(a.trend.t_stat, 1)}, p = ${fmtNum(a.trend.p_value, 3)}`}
      />
      <KpiTile label="RSI (14)" value={fmtNum(t.rsi14, 1)} sub={t.rsi_zone ?? ''} />
      <KpiTile
        label="Volatility (21d)"
        value={fmtPct(a.volatility.realized_21d, 0)}
        sub={`EWMA ${fmtPct(a.volatility.ewma, 0)}`}
      />
      <KpiTile
        label="P(up in 21d)"
        value={fmtPct(pUp, 0)}
        sub={ci95 ? `95% CI ${fmtPct(ci95[0], 0)}–${fmtPct(ci95[1], 0)}` : 'historical frequency'}
      />
    </div>
  );
}

function ChartCard({ a }: { a: StockAnalysisReport }) {
  return (
    <section className="card stack sm">
      <div className="row between wrap">
        <h2>{a.symbol} price, moving averages, Bollinger Bands, volume</h2>
        <span className="fine">
          SMA20 <b className="legend c1">━</b> SMA50 <b className="legend c2">━</b> SMA200 <b className="legend c3">━</b> ·
          dashed lines: support / resistance
        </span>
      </div>
      <PriceChart rows={a.chart} levels={chartLevels(a.support_resistance)} />
      <div className="grid2">
        <div>
          <h3>RSI (14)</h3>
          <SeriesChart height={130} bands={[30, 70]} series={[{ name: 'RSI', color: '--c3', points: points(a.chart, 'rsi') }]} />
        </div>
        <div>
          <h3>MACD (12, 26, 9)</h3>
          <SeriesChart
            height={130}
            bands={[0]}
            series={[
              { name: 'MACD', color: '--c1', points: points(a.chart, 'macd') },
              { name: 'Signal', color: '--c2', points: points(a.chart, 'macds') },
            ]}
          />
        </div>
      </div>
    </section>
  );
}

function DecisionCard({ a }: { a: StockAnalysisReport }) {
  const { core } = a;
  return (
    <section className="card stack sm">
      <div className="row wrap">
        <h2>Morlesk Core: layered decision</h2>
        {core &&
          (core.entry ? (
            <span className="chip ok">all layers agree: entry signal</span>
          ) : (
            <span className="chip">{core.exit ? 'exit condition' : 'no entry'}</span>
          ))}
      </div>
      <p className="muted">
        A trade is only proposed when every layer agrees. Each layer is a measured quantity; the weights are fixed, not
        fitted.
      </p>
      {core ? <CoreLayersView core={core} /> : <p className="muted">Needs about 275 daily bars of history.</p>}
    </section>
  );
}

function EvidenceCard({ a }: { a: StockAnalysisReport }) {
  return (
    <section className="card stack sm">
      <h2>Evidence behind the stance</h2>
      <ul className="facts">
        {a.stance.evidence.map((text, i) => (
          <li key={i}>{text}</li>
        ))}
      </ul>
      <h3>Strategy signals on the latest bar</h3>
      <table className="dense">
        <thead>
          <tr>
            <th>Strategy</th>
            <th>Entry</th>
            <th>Exit</th>
            <th className="num">Stop if entered</th>
          </tr>
        </thead>
        <tbody>
          {a.strategies.map((s, i) => (
            <tr key={`${s.key}-${i}`}>
              <td>{s.title || s.key}</td>
              {s.state ? (
                <td colSpan={3} className="muted">
                  not enough history
                </td>
              ) : (
                <>
                  <td>{s.entry_today ? <span className="chip ok">yes</span> : <span className="muted">no</span>}</td>
                  <td>{s.exit_today ? <span className="chip warnc">yes</span> : <span className="muted">no</span>}</td>
                  <td className="num">{s.stop_if_entered ?? 'n/a'}</td>
                </>
              )}
            </tr>
          ))}
        </tbody>
      </table>
      <p className="fine">{a.stance.disclaimer}</p>
    </section>
  );
}

function TechnicalsCard({ t }: { t: Technicals }) {
  return (
    <section className="card stack sm">
      <h2>Technical indicators</h2>
      <Terms
        items={[
          ['SMA 20 / 50 / 200', [t.sma20, t.sma50, t.sma200].map((x) => fmtNum(x, 2)).join(' / ')],
          ['EMA 12 / 26', `${fmtNum(t.ema12, 2)} / ${fmtNum(t.ema26, 2)}`],
          ['MACD / signal / hist', [t.macd, t.macd_signal, t.macd_hist].map((x) => fmtNum(x, 3)).join(' / ')],
          ['Bollinger upper / lower', `${fmtNum(t.bb_upper, 2)} / ${fmtNum(t.bb_lower, 2)}`],
          ['%B / bandwidth', `${fmtNum(t.bb_pct_b, 2)} / ${fmtNum(t.bb_width, 3)}`],
          ['VWAP (20d)', fmtNum(t.vwap20, 2)],
          ['Momentum 20d / 63d', `${fmtSignedPct(t.momentum_20d, 1)} / ${fmtSignedPct(t.momentum_63d, 1)}`],
          ['Money Flow Index', fmtNum(t.mfi14, 1)],
        ]}
      />
    </section>
  );
}

function LevelsCard({ a }: { a: StockAnalysisReport }) {
  const { support, resistance, method } = a.support_resistance;
  const rows = [
    ...[...resistance].reverse().map((level) => ({ level, name: 'Resistance', cls: 'down' })),
    ...support.map((level) => ({ level, name: 'Support', cls: 'up' })),
  ];
  return (
    <section className="card stack sm">
      <h2>Support and resistance</h2>
      <table className="dense">
        <thead>
          <tr>
            <th>Level</th>
            <th className="num">Price</th>
            <th className="num">Touches</th>
            <th className="num">Distance</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(({ level, name, cls }, i) => (
            <tr key={i}>
              <td className={cls}>{name}</td>
              <td className="num">{fmtNum(level.price, 2)}</td>
              <td className="num">{asSent(level.touches)}</td>
              <td className="num">{asSent(level.distance_pct, '%')}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="fine">{method}. Estimates, not forecasts.</p>
    </section>
  );
}

function VolatilityCard({ a }: { a: StockAnalysisReport }) {
  const v = a.volatility;
  const items = a.anomalies.items.slice(-SHOWN_ANOMALIES);
  return (
    <section className="card stack sm">
      <h2>Volatility and anomalies</h2>
      <Terms
        items={[
          ['Realized 21d / 63d', `${fmtPct(v.realized_21d, 0)} / ${fmtPct(v.realized_63d, 0)}`],
          ['EWMA (λ 0.94)', fmtPct(v.ewma, 0)],
          ['Parkinson (high/low)', fmtPct(v.parkinson_21d, 0)],
          ['Percentile in 1 year', fmtNum(v.percentile_1y, 0)],
        ]}
      />
      <h3>Anomalies, last 21 bars</h3>
      {items.length === 0 ? (
        <p className="muted">None detected.</p>
      ) : (
        <ul className="facts">
          {items.map((item, i) => (
            <li key={i}>
              {item.t}: unusual {item.kind} (robust z = {asSent(item.z)})
            </li>
          ))}
        </ul>
      )}
      <p className="fine">{a.anomalies.method}</p>
    </section>
  );
}

function DistributionCard({ a }: { a: StockAnalysisReport }) {
  const d = a.distribution;
  return (
    <section className="card stack sm">
      <h2>Return distribution (3 years)</h2>
      {d?.histogram ? (
        <>
          <ReturnHistogram counts={d.histogram.counts} edges={d.histogram.edges} />
          <Terms
            items={[
              ['Annual mean / volatility', `${fmtSignedPct(d.mean_annual, 1)} / ${fmtPct(d.vol_annual, 1)}`],
              ['Skew / excess kurtosis', `${fmtNum(d.skew, 2)} / ${fmtNum(d.excess_kurtosis, 2)}`],
              ['1-day VaR / CVaR (95%)', `${fmtPct(d.var95_daily, 2)} / ${fmtPct(d.cvar95_daily, 2)}`],
              ['Worst / best day', `${fmtSignedPct(d.worst_day, 1)} / ${fmtSignedPct(d.best_day, 1)}`],
              ['Normal distribution?', d.normal_at_5pct ? 'not rejected' : 'rejected (fat tails)'],
            ]}
          />
        </>
      ) : (
        <p className="muted">{d?.note ?? ''}</p>
      )}
    </section>
  );
}

function ModelsCard({ a }: { a: StockAnalysisReport }) {
  const { garch, autocorrelation, beta, probability_in_regime: regime } = a;
  const garchOk = garch?.ok === true;
  const items: [string, ReactNode][] = [
    ['GARCH(1,1) forecast vol (21d)', garchOk ? fmtPct(garch.forecast_vol_annual, 0) : (garch?.note ?? 'n/a')],
  ];
  if (garchOk) {
    items.push(['GARCH persistence / half-life', `${fmtNum(garch.persistence, 3)} / ${fmtNum(garch.half_life_days, 0)} days`]);
    items.push(['Long-run volatility', fmtPct(garch.long_run_vol_annual, 0)]);
  }
  items.push(
    [
      'Hurst exponent',
      <>
        {fmtNum(a.hurst, 2)} <span className="fine">(0.5 = random walk)</span>
      </>,
    ],
    [
      'Lag-1 autocorrelation',
      <>
        {fmtNum(autocorrelation?.lag1, 3)} <span className="fine">Ljung-Box p = {fmtNum(autocorrelation?.ljung_box_p, 3)}</span>
      </>,
    ],
    [
      'Beta vs SPY',
      <>
        {fmtNum(beta?.beta, 2)} <span className="fine">corr {fmtNum(beta?.correlation, 2)}</span>
      </>,
    ],
    [
      'P(up in 21d) in this regime',
      regime?.p_up !== undefined && regime.p_up !== null
        ? `${fmtPct(regime.p_up, 0)} (regime: ${regime.conditioned_on})`
        : (regime?.note ?? 'n/a'),
    ],
  );
  return (
    <section className="card stack sm">
      <h2>Models</h2>
      <Terms items={items} />
      <p className="fine">{a.probability.caveat}</p>
    </section>
  );
}

/** The analysis of one ticker: tiles, charts, the bot's reasoning, the layered decision and the models. */
export function StockAnalysisView({ a }: { a: StockAnalysisReport }) {
  const t = a.technicals ?? {};
  return (
    <>
      {a.data_quality.warnings.length > 0 && (
        <div className="alert warn">
          <b>Data quality:</b> {a.data_quality.warnings.join(' ')}
        </div>
      )}
      <Kpis a={a} t={t} />
      <ChartCard a={a} />
      {a.thinking && <ThinkingCard t={a.thinking} />}
      <div className="grid2">
        <DecisionCard a={a} />
        <EvidenceCard a={a} />
      </div>
      <div className="grid3">
        <TechnicalsCard t={t} />
        <LevelsCard a={a} />
        <VolatilityCard a={a} />
      </div>
      <div className="grid2">
        <DistributionCard a={a} />
        <ModelsCard a={a} />
      </div>
    </>
  );
}
