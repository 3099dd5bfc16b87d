import { useRef, useState, type FormEvent } from 'react';
import type {
  BrokerConnection,
  ExecutionQuality,
  ReadinessReport,
  Strategy,
  StrategyBacktest,
} from '../../contract';
import type { PageKey } from '../core/navigation';
import { codedDetail, errorMessage } from '../core/api';
import { asSent, fmtNum, fmtPct, fmtSignedPct } from '../core/format';
import { KpiTile } from '../core/KpiTile';
import type { Notice } from '../core/notice';
import { ErrorBox, NoticeBox } from '../core/NoticeBox';
import { useLoad, type LoadState } from '../core/useLoad';
import {
  activateUnproven,
  createStrategy,
  deleteStrategy,
  loadBrokerConnections,
  loadExecutionQuality,
  loadReadiness,
  loadStrategies,
  loadStrategyKinds,
  runStrategiesOnce,
  setApprovalMode,
  strategyAction,
  type StrategyAction,
} from './api';
import { ReadinessChecklist } from './ReadinessChecklist';
import {
  INITIAL_FORM,
  NOT_STARTED,
  accountOption,
  approvalText,
  autoQuestion,
  createRequest,
  isDaily,
  overrideQuestion,
  preselectedAccount,
  runOnceText,
  runsOn,
  startedText,
  tradableAccounts,
  type StrategyForm,
} from './strategies';

const BET_SIZES: readonly (readonly [string, string])[] = [
  ['0.5', 'Small: risk 0.5% of the account'],
  ['1', 'Medium: risk 1% (default)'],
  ['2', 'Large: risk 2% (bigger wins and bigger drops)'],
  ['3', 'Maximum: risk 3% (aggressive)'],
];

type Id = Strategy['id'];

const NO_ACCOUNTS: readonly BrokerConnection[] = [];

/** The accounts a strategy can trade through. */
const loadTradableAccounts = async () => tradableAccounts(await loadBrokerConnections());

const keyOf = (id: Id) => String(id);

/** The user's strategies: the new-strategy form, one card per strategy, and execution quality. */
export function StrategiesPanel({ go }: { go: (key: PageKey) => void }) {
  const [notice, setNotice] = useState<Notice | null>(null);
  const fail = (e: unknown) => setNotice({ kind: 'err', text: errorMessage(e) });
  const [form, setForm] = useState<StrategyForm>(INITIAL_FORM);
  const kinds = useLoad(loadStrategyKinds, { onFailure: fail }).value ?? null;
  // Unread until a list has been read: a failed load must not read as having none.
  const strategies = useLoad(loadStrategies, { onFailure: fail });
  const quality = useLoad(loadExecutionQuality);
  const accounts =
    useLoad(loadTradableAccounts, {
      onRead: (tradable) => setForm((f) => (f.account === '' ? { ...f, account: preselectedAccount(tradable) } : f)),
    }).value ?? NO_ACCOUNTS;
  const [busy, setBusy] = useState<string | null>(null);
  const [reports, setReports] = useState<Record<string, ReadinessReport>>({});
  // The busy key as of this instant: a second click arrives before the disabled button is drawn.
  const busyNow = useRef<string | null>(null);
  const creating = useRef(false);

  // A failed reload leaves the list as it was; the caller tells it or not.
  const quietReload = () => strategies.reload().catch(() => undefined);

  function claim(key: string): boolean {
    if (busyNow.current !== null) return false;
    busyNow.current = key;
    setBusy(key);
    return true;
  }

  function release(): void {
    busyNow.current = null;
    setBusy(null);
  }

  async function create(event: FormEvent): Promise<void> {
    event.preventDefault();
    if (form.account === '' || creating.current) return;
    creating.current = true;
    setNotice(null);
    try {
      await createStrategy(createRequest(form, kinds, accounts));
      setForm((f) => ({ ...f, name: '' }));
      await quietReload();
    } catch (e) {
      fail(e);
    } finally {
      creating.current = false;
    }
  }

  async function refreshReport(id: Id): Promise<void> {
    const key = keyOf(id);
    if (!Object.hasOwn(reports, key)) return;
    try {
      const report = await loadReadiness(id);
      setReports((all) => (Object.hasOwn(all, key) ? { ...all, [key]: report } : all));
    } catch {
      // A report that can no longer be brought up to date must not stay on screen.
      setReports(({ [key]: _gone, ...rest }) => rest);
    }
  }

  async function act(s: Strategy, action: StrategyAction): Promise<void> {
    if (action !== 'pause' && !claim(`${keyOf(s.id)}${action}`)) return;
    setNotice(null);
    try {
      try {
        await strategyAction(s.id, action);
      } catch (e) {
        const refusal = action === 'activate' ? codedDetail(e) : null;
        if (refusal?.error !== 'not_ready_for_live' || refusal.can_override !== true) throw e;
        if (!window.confirm(overrideQuestion(refusal.failed ?? []))) {
          setNotice({ kind: 'ok', text: NOT_STARTED });
          return;
        }
        await activateUnproven(s.id);
      }
      await quietReload();
      if (action === 'activate') setNotice({ kind: 'ok', text: startedText(s) });
      if (action === 'backtest') await refreshReport(s.id);
    } catch (e) {
      fail(e);
      await quietReload();
    } finally {
      if (action !== 'pause') release();
    }
  }

  async function switchApproval(s: Strategy): Promise<void> {
    const mode = s.approval === 'auto' ? 'ask' : 'auto';
    if (mode === 'auto' && !window.confirm(autoQuestion(s.name))) return;
    try {
      await setApprovalMode(s.id, mode);
      await strategies.reload();
      setNotice({ kind: 'ok', text: approvalText(s.name, mode) });
    } catch (e) {
      fail(e);
    }
  }

  async function toggleReadiness(s: Strategy): Promise<void> {
    const key = keyOf(s.id);
    if (Object.hasOwn(reports, key)) {
      setReports(({ [key]: _hidden, ...rest }) => rest);
      return;
    }
    try {
      const report = await loadReadiness(s.id);
      setReports((all) => ({ ...all, [key]: report }));
    } catch (e) {
      fail(e);
    }
  }

  async function remove(s: Strategy): Promise<void> {
    try {
      await deleteStrategy(s.id);
      await quietReload();
    } catch (e) {
      fail(e);
    }
  }

  async function evaluate(): Promise<void> {
    if (!claim('run')) return;
    setNotice(null);
    try {
      const answer = await runStrategiesOnce();
      setNotice({ kind: 'ok', text: runOnceText(answer.results) });
    } catch (e) {
      fail(e);
    } finally {
      release();
    }
  }

  const edit = <K extends keyof StrategyForm>(field: K, value: StrategyForm[K]) =>
    setForm((f) => ({ ...f, [field]: value }));
  const kindEntries = kinds ? Object.entries(kinds.kinds) : [];
  const daily = isDaily(kinds, form.kind);

  return (
    <div className="stack">
      {kinds?.warning && <div className="alert warn">{kinds.warning}</div>}
      <NoticeBox notice={notice} />

      <form className="card stack sm" onSubmit={(e) => void create(e)}>
        <div className="row between wrap">
          <h2>New strategy</h2>
          <button type="button" className="btn" disabled={busy !== null} onClick={() => void evaluate()}>
            {busy === 'run' ? 'Evaluating...' : 'Evaluate active strategies now'}
          </button>
        </div>
        <div className="grid3">
          <label>
            Strategy
            <select value={form.kind} onChange={(e) => edit('kind', e.target.value)}>
              {[
                ['Daily quantitative strategies', true],
                ['Intraday and rotation (legacy)', false],
              ].map(([group, isDailyGroup]) => (
                <optgroup key={String(group)} label={String(group)}>
                  {kindEntries
                    .filter(([, k]) => (k.daily === true) === isDailyGroup)
                    .map(([key, k]) => (
                      <option key={key} value={key}>
                        {k.title}
                      </option>
                    ))}
                </optgroup>
              ))}
            </select>
          </label>
          <label>
            Name
            <input type="text" placeholder="optional" maxLength={100} value={form.name} onChange={(e) => edit('name', e.target.value)} />
          </label>
          <label>
            Stocks to monitor (up to 30)
            <input type="text" required value={form.symbols} onChange={(e) => edit('symbols', e.target.value)} />
          </label>
          <label>
            Allocation (% of equity)
            <input
              type="number"
              required
              min={1}
              max={100}
              step={1}
              value={form.allocation}
              onChange={(e) => edit('allocation', e.target.value)}
            />
          </label>
          <label>
            Bet size per trade
            <select value={form.bet} onChange={(e) => edit('bet', e.target.value)}>
              {BET_SIZES.map(([value, text]) => (
                <option key={value} value={value}>
                  {text}
                </option>
              ))}
            </select>
          </label>
          <label>
            Permission
            <select value={form.approval} onChange={(e) => edit('approval', e.target.value === 'auto' ? 'auto' : 'ask')}>
              <option value="ask">Ask me before every trade (recommended)</option>
              <option value="auto">Trade automatically</option>
            </select>
          </label>
          <label>
            Broker account
            <select required value={form.account} onChange={(e) => edit('account', e.target.value)}>
              {accounts.length === 0 ? (
                <option value="">Connect a broker first</option>
              ) : (
                accounts.map((a) => (
                  <option key={keyOf(a.id)} value={keyOf(a.id)}>
                    {accountOption(a)}
                  </option>
                ))
              )}
            </select>
          </label>
        </div>
        {daily && (
          <>
            <label className="agree">
              <input type="checkbox" checked={form.parkIdle} onChange={(e) => edit('parkIdle', e.target.checked)} />
              <span>
                <b>Keep idle cash in an S&amp;P 500 fund (SPY)</b> instead of sitting in cash. Recommended: in testing
                this was the biggest improvement (2023-2026 on real stocks: +100% vs +63% without it). The bot sells
                some SPY when it needs cash for a stock.
              </span>
            </label>
            <label className="agree">
              <input type="checkbox" checked={form.marketFilter} onChange={(e) => edit('marketFilter', e.target.checked)} />
              <span>
                <b>Only buy when the whole market is rising</b> (S&amp;P 500 above its 200-day average). Smaller drops on
                real data, fewer trades.
              </span>
            </label>
          </>
        )}
        {kinds && Object.hasOwn(kinds.kinds, form.kind) && <p className="muted">{kinds.kinds[form.kind]?.description}</p>}
        {accounts.length === 0 && (
          <div className="alert info">
            Strategies trade through your own broker.{' '}
            <button type="button" className="link" onClick={() => go('brokers')}>
              Connect one under Brokers
            </button>{' '}
            first.
          </div>
        )}
        <div>
          <button type="submit" className="btn primary" disabled={form.account === ''}>
            Create draft
          </button>
        </div>
      </form>

      {strategies.value?.map((s) => (
        <StrategyCard
          key={keyOf(s.id)}
          s={s}
          busy={busy}
          report={reports[keyOf(s.id)]}
          account={runsOn(s, accounts)}
          onAction={(action) => void act(s, action)}
          onApproval={() => void switchApproval(s)}
          onReadiness={() => void toggleReadiness(s)}
          onDelete={() => void remove(s)}
        />
      ))}
      {strategies.value?.length === 0 && (
        <div className="card empty">No strategies yet. Create one above, backtest it, then start it.</div>
      )}

      <QualityCard quality={quality.state} />
    </div>
  );
}

interface StrategyCardProps {
  s: Strategy;
  busy: string | null;
  report: ReadinessReport | undefined;
  account: string;
  onAction: (action: StrategyAction) => void;
  onApproval: () => void;
  onReadiness: () => void;
  onDelete: () => void;
}

function StrategyCard({ s, busy, report, account, onAction, onApproval, onReadiness, onDelete }: StrategyCardProps) {
  const active = s.status === 'active';
  return (
    <section className="card stack sm" aria-label={s.name}>
      <h3 className="row wrap">
        {s.name} <span className="chip">{s.kind}</span>
        <span className={active ? 'chip ok' : 'chip'}>{s.status}</span>
        <span className="chip">v{asSent(s.version)}</span>
        {s.approval === 'auto' ? (
          <span className="chip warnc">trades automatically</span>
        ) : (
          <span className="chip ok">asks you first</span>
        )}
      </h3>
      <div className="row wrap">
        <button type="button" className="btn" disabled={busy !== null} onClick={() => onAction('backtest')}>
          {busy === `${keyOf(s.id)}backtest` ? 'Testing...' : 'Backtest (out of sample)'}
        </button>
        {active ? (
          <button type="button" className="btn" onClick={() => onAction('pause')}>
            Pause
          </button>
        ) : (
          <button type="button" className="btn primary" disabled={busy !== null} onClick={() => onAction('activate')}>
            Start
          </button>
        )}
        <button type="button" className="btn" onClick={onApproval}>
          {s.approval === 'auto' ? 'Switch to: ask me first' : 'Switch to: trade automatically'}
        </button>
        <button type="button" className="btn" onClick={onReadiness}>
          {report ? 'Hide readiness' : 'Live readiness'}
        </button>
        {!active && (
          <button type="button" className="btn danger" onClick={onDelete}>
            Delete
          </button>
        )}
      </div>
      <div className="muted">
        {s.symbols.join(', ')} · {asSent(s.allocation_pct, '%')} allocation · runs on <b>{account}</b>
      </div>
      {s.last_backtest?.summary ? (
        <BacktestAlert backtest={s.last_backtest} />
      ) : (
        <div className="muted">No backtest for this version yet. Starting needs a fresh one.</div>
      )}
      {report && <ReadinessChecklist r={report} />}
    </section>
  );
}

function BacktestAlert({ backtest }: { backtest: StrategyBacktest }) {
  const { summary, gate } = backtest;
  const passed = gate.passed;
  const reasons = gate.reasons;
  const sharpe = typeof summary.sharpe === 'number' && Number.isFinite(summary.sharpe) ? summary.sharpe : null;
  return (
    <div className={passed ? 'alert info' : 'alert err'}>
      <b>{summary.window || 'Backtest'}</b>
      {`: ${asSent(summary.trades)} trades · return ${fmtSignedPct(summary.total_return)} · max drawdown ${fmtPct(summary.max_drawdown)}`}
      {sharpe !== null && ` · Sharpe ${fmtNum(sharpe, 2)} · P(Sharpe>0) ${fmtPct(summary.psr, 0)}`}
      {` · benchmark ${fmtSignedPct(summary.buy_and_hold_return)}`}
      {!passed && reasons.length > 0 && (
        <ul>
          {reasons.map((reason, i) => (
            <li key={i}>{reason}</li>
          ))}
        </ul>
      )}
      {summary.caveat && <div className="fine">{summary.caveat}</div>}
    </div>
  );
}

function QualityCard({ quality }: { quality: LoadState<ExecutionQuality> }) {
  const read = quality.status === 'read' ? quality.value : null;
  const q = read?.strategy;
  return (
    <div className="card stack sm">
      <h2>Execution quality, last 30 days</h2>
      <ErrorBox text={quality.status === 'failed' ? quality.message : ''} />
      {!q ? null : q.orders > 0 ? (
        <div className="kpis">
          <KpiTile label="Fill rate" value={asSent(q.fill_rate_pct, '%')} />
          <KpiTile label="Avg slippage" value={asSent(q.avg_slippage_bps, ' bps')} />
          <KpiTile label="Median time to fill" value={asSent(q.median_seconds_to_fill, 's')} />
          <KpiTile label="Skipped by timing rules" value={asSent(q.skipped_by_timing_rules)} />
        </div>
      ) : (
        <div className="muted">No strategy orders yet.</div>
      )}
      {read && <div className="fine">{read.note}</div>}
    </div>
  );
}
