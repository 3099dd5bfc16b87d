// Test-only page: draws the chart kit with the product style sheet, so
// end-to-end tests and the page benchmark can look at it in Chromium. Not part of the app.
import { markRendered } from './timing';
import { StrictMode, useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../web/styles/index.css';
import { KpiTile } from '../../web/core/KpiTile';
import { CorrelationHeatmap, PriceChart, ReturnHistogram, SeriesChart } from '../../web/core/charts';
import { StockAnalysisView } from '../../web/research/StockAnalysisView';
import { DecisionLogTable } from '../../web/trading/DecisionLogTable';
import type { DecisionLogEntry, StockAnalysisReport } from '../../contract';
import { fiveYearsOfBars, manySeries, priceLevels, tradeMarks } from './data';
import { BacktestResultView } from '../../web/research/BacktestResultView';
import { ComparisonView } from '../../web/research/ComparisonView';
import { bigBacktest, bigComparison } from './labData';

const params = new URLSearchParams(location.search);
const view = params.get('view') ?? 'kit';
document.documentElement.dataset.theme = params.get('theme') === 'light' ? 'light' : 'dark';

/** Marks the body once the browser has painted what the view drew (two frames later). */
function Rendered({ children }: { children: ReactNode }) {
  useEffect(markRendered, []);
  return <>{children}</>;
}

function Kit() {
  const rows = fiveYearsOfBars();
  const rsi = rows.map((r, i) => ({ t: r.t, v: 50 + 30 * Math.sin(i / 15) }));
  return (
    <main className="main stack">
      <div className="card">
        <h2>Price</h2>
        <PriceChart rows={rows} levels={priceLevels(rows)} marks={tradeMarks(rows)} />
      </div>
      <div className="kpis">
        <KpiTile label="Total return" value="+12.3%" cls="up" sub="five years" />
        <KpiTile label="Largest drawdown" value="-8.4%" cls="down" />
        <KpiTile label="Trades" value="42" />
      </div>
      <div className="grid2">
        <div className="card">
          <h2>RSI</h2>
          <SeriesChart series={[{ name: 'RSI', points: rsi }]} bands={[30, 70]} />
        </div>
        <div className="card">
          <h2>Returns</h2>
          <SeriesChart series={manySeries(3, 300)} percent bands={[0]} />
        </div>
      </div>
      <div className="grid2">
        <div className="card">
          <h2>Daily returns</h2>
          <ReturnHistogram counts={[1, 3, 8, 20, 31, 26, 12, 5, 2]} edges={[-0.045, -0.035, -0.025, -0.015, -0.005, 0.005, 0.015, 0.025, 0.035, 0.045]} />
        </div>
        <div className="card">
          <h2>Correlation</h2>
          <CorrelationHeatmap
            symbols={['AAPL', 'MSFT', 'XOM']}
            matrix={[
              [1, 0.82, -0.31],
              [0.82, 1, null],
              [-0.31, null, 1],
            ]}
          />
        </div>
      </div>
    </main>
  );
}

/** Elements of the sheet's vocabulary whose look the end-to-end tests measure. */
function Sheet() {
  return (
    <main className="main stack">
      <div className="row">
        <button type="button" className="btn">
          Enabled action
        </button>
        <button type="button" className="btn" disabled>
          Disabled action
        </button>
        <button type="button" className="btn primary">
          Primary action
        </button>
      </div>
      <div className="card" style={{ width: 200 }}>
        <div className="kpis">
          <KpiTile label="A label far too long to fit inside one narrow tile" value="1.00" />
        </div>
      </div>
      <div className="scroll" style={{ width: 300 }} role="region" aria-label="Wide table">
        <table className="dense">
          <tbody>
            <tr>
              {Array.from({ length: 12 }, (_, i) => (
                <td key={i}>Cell text number {i + 1}</td>
              ))}
            </tr>
          </tbody>
        </table>
      </div>
      <div className="fade">Fading page</div>
      <div className="skel" aria-label="Loading placeholder" role="status" />
    </main>
  );
}

/** Check a stock's full analysis, fetched as the service's JSON and marked once it is painted. */
function Analysis() {
  const [analysis, setAnalysis] = useState<StockAnalysisReport | null>(null);
  useEffect(() => {
    void fetch('/analysis.json')
      .then((answer) => answer.json())
      .then((record: StockAnalysisReport) => setAnalysis(record));
  }, []);
  if (!analysis) return null;
  return (
    <Rendered>
      <main className="main stack">
        <StockAnalysisView a={analysis} />
      </main>
    </Rendered>
  );
}

/** My bot's decision log with 300 entries, as the service sends them, marked once it is painted. */
function Decisions() {
  const [list, setList] = useState<DecisionLogEntry[] | null>(null);
  useEffect(() => {
    void fetch('/decisions.json')
      .then((answer) => answer.json())
      .then((entries: DecisionLogEntry[]) => setList(entries));
  }, []);
  if (!list) return null;
  return (
    <Rendered>
      <main className="main stack">
        <DecisionLogTable list={list} error="" />
      </main>
    </Rendered>
  );
}

function View() {
  switch (view) {
    case 'price': {
      const rows = fiveYearsOfBars();
      return <PriceChart rows={rows} levels={priceLevels(rows)} marks={tradeMarks(rows)} />;
    }
    case 'series':
      return <SeriesChart series={manySeries(10, 2500)} percent />;
    case 'compare':
      return <ComparisonView cmp={bigComparison(2500)} />;
    case 'trades':
      return <BacktestResultView bt={bigBacktest(5000)} />;
    case 'sheet':
      return <Sheet />;
    case 'empty':
      return null;
    default:
      return <Kit />;
  }
}

const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      {view === 'analysis' ? (
        <Analysis />
      ) : view === 'decisions' ? (
        <Decisions />
      ) : (
        <Rendered>
          <View />
        </Rendered>
      )}
    </StrictMode>,
  );
}
