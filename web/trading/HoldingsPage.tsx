import { useState } from 'react';
import type { ClosedPosition, PortfolioRisk, PracticePortfolio, PracticePosition, WalletAccount } from '../../contract';
import { asSent, fmtNum, fmtPct, fmtSignedPct, fmtUsd, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';
import type { PageKey } from '../core/navigation';
import { Tabs, type TabItem } from '../core/Tabs';
import { useLoad } from '../core/useLoad';
import { loadPortfolioRisk, loadPracticePortfolio, loadWallet } from './api';
import { brokerAccounts, holdingsValue, shareOf } from './holdings';

type PositionTab = 'open' | 'closed';

/** A balance the service may leave out beside an `error`. */
const money = (x: number | undefined): string => (typeof x === 'number' ? fmtUsd(x) : 'n/a');

function BrokerAccounts({ accounts, go }: { accounts: WalletAccount[]; go: (key: PageKey) => void }) {
  return (
    <section className="card stack sm">
      <div className="row between wrap">
        <h2>Your broker accounts</h2>
        <button type="button" className="link" onClick={() => go('brokers')}>
          Broker connections
        </button>
      </div>
      {accounts.length === 0 ? (
        <p className="muted">No broker connected yet. Connect one under Brokers and the bot can trade it.</p>
      ) : (
        <table className="dense" aria-label="Broker accounts">
          <thead>
            <tr>
              <th>Account</th>
              <th>Type</th>
              <th className="num">Equity</th>
              <th className="num">Cash</th>
              <th className="num">Positions</th>
            </tr>
          </thead>
          <tbody>
            {accounts.map((a) => (
              <tr key={String(a.id)}>
                <td>
                  <b>{a.label}</b>
                  {a.error && <span className="down"> ({a.error})</span>}
                </td>
                <td>
                  {a.real_money ? (
                    <span className="chip live">real account at your broker</span>
                  ) : (
                    <span className="chip paper">broker practice</span>
                  )}
                </td>
                <td className="num">{money(a.equity)}</td>
                <td className="num">{money(a.cash)}</td>
                <td className="num">{a.positions ? a.positions.length : 'n/a'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function OpenPositions({ portfolio, open }: { portfolio: PracticePortfolio; open: (symbol: string) => void }) {
  if (portfolio.positions.length === 0) return <div className="empty">No open practice positions.</div>;
  const row = (p: PracticePosition, i: number) => (
    <tr
      key={i}
      className="click"
      tabIndex={0}
      onClick={() => open(p.symbol)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') open(p.symbol);
      }}
    >
      <td>
        <b>{p.symbol}</b>
      </td>
      <td className="num">{asSent(p.qty)}</td>
      <td className="num">{fmtNum(p.avg_price, 2)}</td>
      <td className="num">
        {fmtNum(p.price, 2)}
        {!p.price_is_live && <small> (no quote)</small>}
      </td>
      <td className="num">{fmtUsd(p.value)}</td>
      <td className="num">{fmtPct(shareOf(p.value, portfolio.equity))}</td>
      <td className={`num ${signClass(p.unrealized)}`}>{fmtUsd(p.unrealized)}</td>
      <td className={`num ${signClass(p.unrealized_pct)}`}>{fmtSignedPct(p.unrealized_pct, 2)}</td>
      <td className="muted">{p.opened_day}</td>
    </tr>
  );
  return (
    <div className="scroll">
      <table className="dense" aria-label="Open practice positions">
        <thead>
          <tr>
            <th>Symbol</th>
            <th className="num">Shares</th>
            <th className="num">Avg cost</th>
            <th className="num">Price</th>
            <th className="num">Value</th>
            <th className="num">Weight</th>
            <th className="num">Unrealized</th>
            <th className="num">%</th>
            <th>Opened</th>
          </tr>
        </thead>
        <tbody>{portfolio.positions.map(row)}</tbody>
      </table>
    </div>
  );
}

function ClosedPositions({ portfolio }: { portfolio: PracticePortfolio }) {
  const closed = portfolio.closed_positions;
  if (closed.length === 0) return <div className="empty">No closed practice positions yet.</div>;
  const stats = portfolio.closed_stats;
  const row = (c: ClosedPosition, i: number) => (
    <tr key={i}>
      <td>
        <b>{c.symbol}</b>
      </td>
      <td className="muted">{c.strategy}</td>
      <td>{c.entry_t.slice(0, 10)}</td>
      <td>{c.exit_t.slice(0, 10)}</td>
      <td className="num">{asSent(c.qty)}</td>
      <td className="num">{fmtNum(c.entry_px, 2)}</td>
      <td className="num">{fmtNum(c.exit_px, 2)}</td>
      <td className={`num ${signClass(c.pnl)}`}>{fmtUsd(c.pnl)}</td>
      <td className={`num ${signClass(c.ret)}`}>{fmtSignedPct(c.ret, 2)}</td>
    </tr>
  );
  return (
    <>
      <div className="kpis">
        <KpiTile label="Win rate" value={fmtPct(stats.win_rate, 0)} />
        <KpiTile label="Profit factor" value={fmtNum(stats.profit_factor, 2)} />
        <KpiTile label="Avg return per trade" value={fmtSignedPct(stats.avg_return, 2)} cls={signClass(stats.avg_return)} />
        <KpiTile label="Best / worst" value={`${fmtSignedPct(stats.best, 1)} / ${fmtSignedPct(stats.worst, 1)}`} />
      </div>
      <div className="scroll">
        <table className="dense" aria-label="Closed practice positions">
          <thead>
            <tr>
              <th>Symbol</th>
              <th>Strategy</th>
              <th>Opened</th>
              <th>Closed</th>
              <th className="num">Shares</th>
              <th className="num">Entry</th>
              <th className="num">Exit</th>
              <th className="num">Realized</th>
              <th className="num">Return</th>
            </tr>
          </thead>
          <tbody>{closed.map(row)}</tbody>
        </table>
      </div>
    </>
  );
}

interface PracticeHistoryProps {
  portfolio: PracticePortfolio;
  tab: PositionTab;
  setTab: (tab: PositionTab) => void;
  refresh: () => void;
  open: (symbol: string) => void;
}

function PracticeHistory({ portfolio: p, tab, setTab, refresh, open }: PracticeHistoryProps) {
  const tabs: TabItem<PositionTab>[] = [
    { key: 'open', label: `Open positions (${p.positions.length})` },
    { key: 'closed', label: `Closed positions (${p.closed_positions.length})` },
  ];
  return (
    <details className="card">
      <summary>Old practice account history (fake money)</summary>
      <div className="stack">
        <div className="kpis">
          <KpiTile label="Practice account value" value={fmtUsd(p.equity)} />
          <KpiTile label="Practice cash" value={fmtUsd(p.cash)} sub={`${fmtPct(shareOf(p.cash, p.equity), 0)} of value`} />
          <KpiTile label="Practice holdings" value={fmtUsd(holdingsValue(p))} sub={`${p.positions.length} positions`} />
          <KpiTile
            label="Unrealized gain / loss"
            value={fmtUsd(p.unrealized_pnl)}
            cls={signClass(p.unrealized_pnl)}
            sub="open positions, hypothetical"
          />
          <KpiTile
            label="Realized gain / loss"
            value={fmtUsd(p.realized_pnl)}
            cls={signClass(p.realized_pnl)}
            sub={`${asSent(p.closed_stats.trades)} closed round trips`}
          />
          <KpiTile
            label="Total return"
            value={fmtSignedPct(p.total_return, 2)}
            cls={signClass(p.total_return)}
            sub={`started with ${fmtUsd(p.start_cash, 0)}`}
          />
        </div>
        <div className="card stack sm">
          <div className="row between wrap">
            <Tabs tabs={tabs} current={tab} onSelect={setTab} label="Practice positions" className="bare" />
            <button type="button" className="btn sm" onClick={refresh}>
              Refresh
            </button>
          </div>
          {tab === 'open' ? <OpenPositions portfolio={p} open={open} /> : <ClosedPositions portfolio={p} />}
        </div>
      </div>
    </details>
  );
}

function RiskCard({ risk }: { risk: PortfolioRisk | null }) {
  let body;
  if (risk === null) body = <div className="skel" />;
  else if ('note' in risk) body = <p className="muted">{risk.note}</p>;
  else {
    const { concentration: c } = risk;
    const usd = risk.var95_1d_usd;
    body = (
      <>
        <div className="kpis">
          <KpiTile label="Volatility (annual)" value={fmtPct(risk.vol_annual, 1)} sub="of current holdings" />
          <KpiTile
            label="1-day VaR (95%)"
            value={fmtPct(risk.var95_1d_parametric, 2)}
            sub={typeof usd === 'number' && usd !== 0 ? fmtUsd(usd, 0) : 'parametric'}
          />
          <KpiTile label="1-day CVaR (95%)" value={fmtPct(risk.cvar95_1d_historical, 2)} sub="average of the worst 5% of days" />
          <KpiTile label="Beta vs SPY" value={fmtNum(risk.beta, 2)} />
          <KpiTile
            label="Effective positions"
            value={fmtNum(c.effective_positions, 1)}
            sub={`largest: ${c.largest} ${fmtPct(c.largest_weight, 0)}`}
          />
          <KpiTile label="Invested" value={fmtPct(risk.invested_fraction, 0)} />
        </div>
        <p className="fine">A what-if on today&apos;s holdings using their last year of daily returns; not a prediction of losses.</p>
      </>
    );
  }
  return (
    <section className="card stack sm">
      <h2>Portfolio risk</h2>
      {body}
    </section>
  );
}

export interface HoldingsPageProps {
  open: (symbol: string) => void;
  go: (key: PageKey) => void;
}

/** Every connected account, the practice account's history and the risk of what is held. */
export function HoldingsPage({ open, go }: HoldingsPageProps) {
  const [tab, setTab] = useState<PositionTab>('open');
  const practice = useLoad(loadPracticePortfolio);
  // Risk and wallet follow each portfolio read; a failure of either keeps what was shown.
  const read = practice.state.status === 'read' ? practice.state.value : undefined;
  const risk = useLoad(loadPortfolioRisk, { key: read, when: read !== undefined });
  const wallet = useLoad(loadWallet, { key: read, when: read !== undefined });

  if (practice.state.status === 'failed') {
    return (
      <div className="alert err" role="alert">
        {practice.state.message}
      </div>
    );
  }
  if (read === undefined) return <div className="skel" style={{ height: 220 }} />;
  return (
    <div className="stack">
      <BrokerAccounts accounts={brokerAccounts(wallet.value?.accounts ?? [])} go={go} />
      <PracticeHistory portfolio={read} tab={tab} setTab={setTab} refresh={() => void practice.reload().catch(() => undefined)} open={open} />
      <RiskCard risk={risk.value ?? null} />
    </div>
  );
}
