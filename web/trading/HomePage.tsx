import type { ConnectionPortfolio, EngineStatus, Me, StockAnalysis } from '../../contract';
import { SeriesChart } from '../core/charts';
import { asSent, fmtUsd, signClass } from '../core/format';
import type { PageKey } from '../core/navigation';
import { useLoad, type Loading } from '../core/useLoad';
import { analyzeStock, loadWatchlists } from '../research/api';
import { loadBrokerConnections, loadConnectionPortfolio, loadEngineStatus, loadPerformance } from './api';
import { ApprovalQueue } from './ApprovalQueue';
import { chosenAccount, feedTrouble, firstName, greeting, signalSummary, watchedSymbols } from './home';

/** One watched symbol and where its analysis stands. */
interface WatchedRow {
  symbol: string;
  analysis: 'pending' | 'failed' | StockAnalysis;
}

interface BrokerTile {
  label: string;
  realMoney: boolean;
  portfolio: ConnectionPortfolio;
}

export interface HomePageProps {
  me: Me;
  go: (key: PageKey) => void;
  open: (symbol: string) => void;
}

function StatusSentence({ engine, tile, go }: { engine: EngineStatus | null; tile: BrokerTile | null; go: (key: PageKey) => void }) {
  if (engine === null) return <p className="lead">Checking on the bot...</p>;
  const running = engine.active_strategies.length;
  const held = tile?.portfolio.positions.length ?? 0;
  const trouble = feedTrouble(engine) ? ' One of the data feeds is having trouble, so some numbers may be late.' : '';
  if (running === 0) {
    return (
      <p className="lead">
        The bot is idle.{' '}
        <button type="button" className="link" onClick={() => go('sim')}>
          Turn on a strategy
        </button>{' '}
        to put it to work.{trouble}
      </p>
    );
  }
  const holding = held >= 1 ? ` and holding ${held} stock${held > 1 ? 's' : ''}` : ' and holding nothing right now';
  return (
    <p className="lead">
      The bot is running {running} strateg{running === 1 ? 'y' : 'ies'}
      {holding}.{trouble}
    </p>
  );
}

function BrokerTiles({ tile, go }: { tile: BrokerTile | null; go: (key: PageKey) => void }) {
  if (tile === null) {
    return (
      <section className="card stack sm">
        <h2>Connect your broker</h2>
        <p className="muted">
          Morlesk trades through your own brokerage account. Connect one and this screen shows its balance, today&apos;s result and what
          the bot holds.
        </p>
        <div>
          <button type="button" className="btn primary" onClick={() => go('brokers')}>
            Connect a broker
          </button>
        </div>
      </section>
    );
  }
  const { account, positions } = tile.portfolio;
  const figure = (label: string, value: number, cls = '') => (
    <div className="card">
      <div className="muted">{label}</div>
      <div className={cls ? `big ${cls}` : 'big'}>{fmtUsd(value, 0)}</div>
    </div>
  );
  return (
    <div className="stack sm">
      <div className="tiles3">
        {figure(`${tile.label}${tile.realMoney ? ' (real money)' : ' (practice)'}`, account.equity)}
        {figure('Today', account.day_pnl, signClass(account.day_pnl))}
        {figure('Cash ready to use', account.cash)}
      </div>
      {positions.length > 0 && <p className="fine">Holding {positions.map((p) => `${p.symbol} (${asSent(p.qty)})`).join(', ')}</p>}
    </div>
  );
}

function SignalRow({ row, open }: { row: WatchedRow; open: (symbol: string) => void }) {
  const { analysis } = row;
  let text = 'No data';
  let cls = '';
  if (analysis === 'pending') text = 'Thinking...';
  else if (analysis !== 'failed' && !analysis.ok) text = analysis.note || 'No data';
  else if (analysis !== 'failed') ({ text, cls } = signalSummary(analysis));
  const core = typeof analysis === 'object' && analysis.ok ? analysis.core : undefined;
  return (
    <button type="button" className="sig" onClick={() => open(row.symbol)}>
      <b>{row.symbol}</b>
      <span className={cls ? `v ${cls}` : 'v'}>{text}</span>
      {core && (
        <span className="pips" role="img" aria-label="checks passed">
          {core.layers.map((l, i) => (
            <i key={i} className={l.passed ? 'on' : undefined} title={`${l.layer}: ${l.detail}`} />
          ))}
        </span>
      )}
    </button>
  );
}

/** The chosen account with its portfolio; null when there is none to show. */
async function loadBrokerTile({ counts }: Loading<BrokerTile | null>): Promise<BrokerTile | null> {
  const account = chosenAccount(await loadBrokerConnections());
  if (!account || !counts()) return null;
  const portfolio = await loadConnectionPortfolio(account.id);
  return { label: account.label, realMoney: account.real_money, portfolio };
}

/** The watched symbols, drawn at once as pending and then analysed one at a time (each is a heavy computation at the service). */
async function loadWatchedRows({ show }: Loading<WatchedRow[]>): Promise<WatchedRow[]> {
  const symbols = watchedSymbols(await loadWatchlists());
  let rows = symbols.map((symbol): WatchedRow => ({ symbol, analysis: 'pending' }));
  for (const [at, symbol] of symbols.entries()) {
    if (!show(rows)) return rows;
    let analysis: WatchedRow['analysis'];
    try {
      analysis = await analyzeStock(symbol);
    } catch {
      analysis = 'failed';
    }
    rows = rows.map((row, i) => (i === at ? { symbol, analysis } : row));
  }
  return rows;
}

/** The landing page: what the bot is doing, the main account, waiting trades and watched stocks. */
export function HomePage({ me, go, open }: HomePageProps) {
  // Every part fails silently to its placeholder. An unreadable status must not read as "idle":
  // the sentence keeps checking.
  const engine = useLoad(loadEngineStatus).value ?? null;
  const report = useLoad(loadPerformance).value;
  const tile = useLoad(loadBrokerTile).value ?? null;
  const rows = useLoad(loadWatchedRows).value;

  const curve = report?.equity_curve ?? [];

  return (
    <div className="stack home">
      <div>
        <h2 className="hello">
          {greeting(new Date().getHours())}, {firstName(me.email)}.
        </h2>
        <StatusSentence engine={engine} tile={tile} go={go} />
      </div>

      <BrokerTiles tile={tile} go={go} />

      <ApprovalQueue compact />

      <section className="card stack sm">
        <div className="row between wrap">
          <h2>What the bot sees today</h2>
          <button type="button" className="link" onClick={() => go('watchlists')}>
            Change stocks
          </button>
        </div>
        {rows && (
          <div className="sigs">
            {rows.map((row) => (
              <SignalRow key={row.symbol} row={row} open={open} />
            ))}
          </div>
        )}
        <p className="fine">
          Each dot is one math check (trend, statistics, factor score, agreement, past results). The bot only buys when all of them pass,
          and the risk engine still has the final say.
        </p>
      </section>

      <section className="card stack sm">
        <div className="row between wrap">
          <h2>Account value over time</h2>
          <button type="button" className="link" onClick={() => go('performance')}>
            Details
          </button>
        </div>
        {curve.length < 2 ? (
          <p className="muted">The chart fills in once the bot has run for a couple of days.</p>
        ) : (
          <SeriesChart height={220} series={[{ name: 'Account value', area: true, points: curve.map((p) => ({ t: p.day, v: p.equity })) }]} />
        )}
      </section>
    </div>
  );
}
