import { memo, useCallback, useMemo, useState } from 'react';
import type { BacktestMetrics, SimChart, SimRequest, SimRun, SimStock, SimTrade } from '../../contract';
import { PriceChart, SeriesChart } from '../core/charts';
import type { ChartRow, ChartSeries } from '../core/charts';
import { asSent, fmtNum, fmtPct, fmtSignedPct, fmtUsd, signClass } from '../core/format';
import { periodText } from './period';
import { KpiTile } from '../core/KpiTile';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { loadSimChart, runSimulation } from './api';
import { equityPoints } from './equityPoints';
import { newMarketNumber, RISK_CHOICES, seedOf, sellWords, SIM_DEFAULTS, SIM_STRATEGIES, simMarks, simRequest, STYLE_CHOICES } from './simLab';
import type { SimFields } from './simLab';
import { WindowedTable } from './WindowedTable';

export { SIM_STRATEGIES } from './simLab';

const CHART_HEIGHT = 360;
const TRADES_BOX_HEIGHT = 420;

/** A run on screen and the exact request that made it, which its stock charts repeat. */
interface Shown {
  run: SimRun;
  request: SimRequest;
}

/** A stock picked from a run on screen. */
interface Picked {
  symbol: string;
  of: Shown;
}

/** A chosen stock's chart, from the exact request of the run it was chosen in. */
function chartOf(choice: Picked | null): Promise<SimChart> {
  if (!choice) throw new Error('No stock is chosen.');
  return loadSimChart({ ...choice.of.request, symbol: choice.symbol });
}

/** An operator's sandbox: the bot trades a made-up market with play money. */
export function SimLabPage() {
  const [fields, setFields] = useState<SimFields>(SIM_DEFAULTS);
  // The run asked for last: each ask runs the bot again, also with the same values.
  const [asked, setAsked] = useState<SimRequest>(() => simRequest(SIM_DEFAULTS, seedOf(SIM_DEFAULTS)));
  // Only the newest run may change the page. A refused run keeps the earlier one on screen; an
  // answer that cannot be read takes it off, as it is not this run's.
  const sim = useLoad(async (): Promise<Shown> => ({ run: await runSimulation(asked), request: asked }), { key: asked, unreadableDrops: true });
  const { busy } = sim;
  const shown = sim.value;
  // A stock picked in another run than the one on screen is not chosen.
  const [picked, setPicked] = useState<Picked | null>(null);
  const choice = picked?.of === shown ? picked : null;
  const chosen = choice?.symbol ?? null;
  // Only the chart of the stock chosen last, in the run on screen, is drawn.
  const chart = useLoad(() => chartOf(choice), { key: choice, when: choice !== null });
  const rows = chart.state.status === 'read' && !chart.busy ? chart.state.value.rows : null;
  const runError = sim.state.status === 'failed' && !busy ? sim.state.message : '';
  const error = (choice && chart.state.status === 'failed' && !chart.busy ? chart.state.message : '') || runError;

  const run = (request: SimRequest) => {
    setPicked(null);
    setAsked(request);
  };

  const choose = useCallback(
    (symbol: string) => {
      if (symbol === chosen || !shown) return;
      setPicked({ symbol, of: shown });
    },
    [chosen, shown],
  );

  const set = (name: 'strategy' | 'seed' | 'n_stocks' | 'years' | 'capital') => (e: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [name]: e.target.value }));

  const newMarket = () => {
    const n = newMarketNumber();
    setFields((f) => ({ ...f, seed: String(n) }));
    run(simRequest(fields, n));
  };

  const result = shown?.run;
  const stock = result?.stocks.find((s) => s.symbol === chosen);

  return (
    <div className="stack">
      <div className="alert info">
        <b>Made-up market, play money.</b> Only you can see this page. The stocks below are invented and their prices are generated, so nothing here is
        real or touches your broker. Each run uses the same backtester the real bot is tested with.
      </div>
      <section className="card stack sm">
        <div className="grid3">
          <label>
            Strategy
            <select value={fields.strategy} onChange={set('strategy')}>
              {SIM_STRATEGIES.map((s) => (
                <option key={s.key} value={s.key}>
                  {s.title}
                </option>
              ))}
            </select>
          </label>
          <label>
            Starting money
            <input type="number" min={10000} step={100000} value={fields.capital} onChange={set('capital')} />
          </label>
          <label>
            Fake stocks
            <input type="number" min={4} max={30} value={fields.n_stocks} onChange={set('n_stocks')} />
          </label>
          <label>
            Years
            <input type="number" min={2} max={10} value={fields.years} onChange={set('years')} />
          </label>
          <label>
            Market number
            <input type="number" min={1} value={fields.seed} onChange={set('seed')} />
          </label>
          <label>
            Risk per trade (% of account)
            <select value={String(fields.risk_pct)} onChange={(e) => setFields((f) => ({ ...f, risk_pct: Number(e.target.value) }))}>
              {RISK_CHOICES.map((c) => (
                <option key={c.value} value={String(c.value)}>
                  {c.text}
                </option>
              ))}
            </select>
          </label>
          <label>
            Selling style
            <select value={fields.style} onChange={(e) => setFields((f) => ({ ...f, style: e.target.value === 'let_run' ? 'let_run' : 'take_profits' }))}>
              {STYLE_CHOICES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.text}
                </option>
              ))}
            </select>
          </label>
          <label>
            Idle cash
            <select value={String(fields.park_idle)} onChange={(e) => setFields((f) => ({ ...f, park_idle: e.target.value === 'true' }))}>
              <option value="true">In the market index fund (default)</option>
              <option value="false">Sits in cash</option>
            </select>
          </label>
          <label>
            Market filter
            <select value={String(fields.market_filter)} onChange={(e) => setFields((f) => ({ ...f, market_filter: e.target.value === 'true' }))}>
              <option value="false">Off (default)</option>
              <option value="true">Only buy while the market is rising</option>
            </select>
          </label>
        </div>
        <div className="row wrap">
          <button type="button" className="btn primary" disabled={busy} onClick={() => run(simRequest(fields, seedOf(fields)))}>
            {busy ? 'Trading...' : 'Run the bot'}
          </button>
          <button type="button" className="btn" disabled={busy} onClick={newMarket}>
            New made-up market
          </button>
          <span className="fine">The same market number always makes the same market, so you can rerun it after changing the strategy.</span>
        </div>
        <ErrorBox text={error} />
      </section>
      {result?.metrics && (
        <>
          <RunFigures run={result} m={result.metrics} />
          <section className="card stack sm">
            <h3>How the bot did</h3>
            <ul className="review">
              {(result.review ?? []).map((line, i) => (
                <li key={i}>{line}</li>
              ))}
            </ul>
          </section>
          <RunCurves run={result} />
          <StocksTable stocks={result.stocks} chosen={chosen} choose={choose} />
          {stock && (
            <section className="card stack sm">
              <h3>
                {stock.symbol} <span className="chip">fake</span> <span className="muted">{stock.description}</span>
              </h3>
              {rows ? (
                <StockChart rows={rows} trades={result.trades} symbol={stock.symbol} />
              ) : (
                <div className="skel" style={{ height: CHART_HEIGHT }} role="status" aria-label="Loading the chart" />
              )}
            </section>
          )}
          <TradesCard count={result.trade_count} trades={result.trades} />
        </>
      )}
    </div>
  );
}

const RunFigures = memo(function RunFigures({ run, m }: { run: SimRun; m: BacktestMetrics }) {
  return (
    <div className="kpis">
      <KpiTile label="Ending value" value={fmtUsd(run.capital * (1 + m.total_return), 0)} sub={`started with ${fmtUsd(run.capital, 0)}`} />
      <KpiTile label="Bot return" value={fmtSignedPct(m.total_return, 1)} cls={signClass(m.total_return)} sub={`whole fake market ${fmtSignedPct(run.market_return, 1)}`} />
      <KpiTile label="Win rate" value={fmtPct(m.win_rate, 0)} sub={`${asSent(run.trade_count)} trades`} />
      <KpiTile label="Profit factor" value={fmtNum(m.profit_factor)} sub="money won / money lost" />
      <KpiTile label="Worst drop" value={fmtPct(m.max_drawdown, 1)} cls="down" sub={`${asSent(m.max_drawdown_days)} days`} />
      <KpiTile label="Sharpe ratio" value={fmtNum(m.sharpe)} sub={periodText(run.window)} />
    </div>
  );
});

const RunCurves = memo(function RunCurves({ run }: { run: SimRun }) {
  const series = useMemo<ChartSeries[]>(
    () => [
      { name: 'Bot', points: equityPoints(run.equity_curve), area: true },
      { name: 'Own every fake stock', points: equityPoints(run.market_curve), dashed: true },
    ],
    [run.equity_curve, run.market_curve],
  );
  return (
    <section className="card stack sm">
      <h3>Bot vs owning the whole fake market</h3>
      <SeriesChart series={series} height={260} />
    </section>
  );
});

const StockChart = memo(function StockChart({ rows, trades, symbol }: { rows: ChartRow[]; trades: SimTrade[]; symbol: string }) {
  const marks = useMemo(() => simMarks(trades, symbol), [trades, symbol]);
  return <PriceChart rows={rows} height={CHART_HEIGHT} marks={marks} />;
});

const StocksTable = memo(function StocksTable({ stocks, chosen, choose }: { stocks: SimStock[]; chosen: string | null; choose: (symbol: string) => void }) {
  return (
    <section className="card stack sm">
      <h3>
        The made-up stocks <span className="chip">fake</span>
      </h3>
      <div className="scroll" role="region" aria-label="The made-up stocks">
        <table className="dense">
          <thead>
            <tr>
              <th>Ticker</th>
              <th>Company</th>
              <th>Personality</th>
              <th className="num">Stock did</th>
              <th className="num">Bot trades</th>
              <th className="num">Wins</th>
              <th className="num">Bot made</th>
            </tr>
          </thead>
          <tbody>
            {stocks.map((s) => (
              <tr
                key={s.symbol}
                className={s.symbol === chosen ? 'click sel' : 'click'}
                aria-selected={s.symbol === chosen}
                tabIndex={0}
                onClick={() => choose(s.symbol)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' || e.key === ' ') {
                    e.preventDefault();
                    choose(s.symbol);
                  }
                }}
              >
                <td>
                  <b>{s.symbol}</b>
                </td>
                <td className="muted">{s.name}</td>
                <td title={s.description}>{s.personality}</td>
                <td className={`num ${signClass(s.stock_return)}`}>{fmtSignedPct(s.stock_return, 1)}</td>
                <td className="num">{s.open ? `${asSent(s.trades)} (holding)` : asSent(s.trades)}</td>
                <td className="num">{asSent(s.wins)}</td>
                <td className={`num ${signClass(s.bot_pnl)}`}>{fmtUsd(s.bot_pnl, 0)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p className="fine">Click a stock to see its chart with the bot's buys (B) and sells (TP = profit target, SL = stop loss, S = exit rule).</p>
    </section>
  );
});

const TradesCard = memo(function TradesCard({ count, trades }: { count: number; trades: SimTrade[] }) {
  const n = trades.length;
  const row = (i: number) => {
    const t = trades[n - 1 - i]!;
    return (
      <tr key={n - 1 - i}>
        <td>
          <b>{t.symbol}</b>
        </td>
        <td>{t.entry_t}</td>
        <td>{t.exit_t}</td>
        <td className="num">{Number.isFinite(t.qty) ? t.qty.toLocaleString() : 'n/a'}</td>
        <td className="num">{fmtNum(t.entry_px, 2)}</td>
        <td className="num">{fmtNum(t.exit_px, 2)}</td>
        <td className={`num ${signClass(t.pnl)}`}>{fmtUsd(t.pnl, 0)}</td>
        <td className={`num ${signClass(t.ret)}`}>{fmtSignedPct(t.ret, 1)}</td>
        <td className="muted">{sellWords(t.reason)}</td>
      </tr>
    );
  };
  return (
    <section className="card stack sm">
      <h3>{`Every trade (${asSent(count)}${count > n ? `, latest ${n} shown` : ''})`}</h3>
      <WindowedTable
        label="Every trade"
        maxHeight={TRADES_BOX_HEIGHT}
        columns={9}
        count={n}
        row={row}
        head={
          <tr>
            <th>Ticker</th>
            <th>Bought</th>
            <th>Sold</th>
            <th className="num">Shares</th>
            <th className="num">Buy</th>
            <th className="num">Sell</th>
            <th className="num">Result</th>
            <th className="num">%</th>
            <th>Why it sold</th>
          </tr>
        }
      />
    </section>
  );
});
