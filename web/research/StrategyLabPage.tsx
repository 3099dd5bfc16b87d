import { useRef, useState } from 'react';
import type { FormEvent } from 'react';
import type {
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  MonteCarloResult,
  StrategyComparison,
  StrategyDefinition,
  WalkForwardResult,
} from '../../contract';
import { errorMessage, UnreadableAnswer } from '../core/api';
import { asSent } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { Tabs } from '../core/Tabs';
import { useLoad } from '../core/useLoad';
import { loadCorrelation, loadStrategyCatalogue, runBacktest, runComparison, runMonteCarlo, runWalkForward } from './api';
import { BacktestResultView } from './BacktestResultView';
import { ComparisonView } from './ComparisonView';
import { CorrelationView } from './CorrelationView';
import { HISTORY_RANGES, INITIAL_COMPARE, INITIAL_FIELDS, LAB_TABS, labRequest } from './labForm';
import type { LabFields, LabTab } from './labForm';
import { MonteCarloView } from './MonteCarloView';
import { WalkForwardView } from './WalkForwardView';

export { HISTORY_RANGES, LAB_TABS } from './labForm';

const MONTE_CARLO_PATHS = 1000;

const NO_STRATEGIES: readonly StrategyDefinition[] = [];

interface LabResults {
  backtest?: BacktestResult;
  walk?: WalkForwardResult;
  compare?: StrategyComparison;
  mc?: MonteCarloResult;
  corr?: CorrelationResult;
}

/** The request of a tab, whose answer is read as that tab's result. */
function send(tab: LabTab, body: BacktestRequest): Promise<LabResults[LabTab]> {
  switch (tab) {
    case 'backtest':
      return runBacktest(body);
    case 'walk':
      return runWalkForward(body);
    case 'compare':
      return runComparison(body);
    case 'mc':
      return runMonteCarlo(body, MONTE_CARLO_PATHS);
    case 'corr':
      return loadCorrelation(body.symbols, body.range);
  }
}

/** A bound the input can use; a missing one leaves the input unbounded on that side. */
const finiteOr = (x: number): number | undefined => (Number.isFinite(x) ? x : undefined);

function StrategyCard({ d, tab, params, setParam }: { d: StrategyDefinition; tab: LabTab; params: Record<string, string>; setParam: (name: string, text: string) => void }) {
  const warmup = Number.isFinite(d.warmup_bars) ? `; ${d.warmup_bars} warm-up bars` : '';
  return (
    <div className="card flat tight stack sm">
      <div className="row">
        <b>{d.title}</b> <span className="chip">{String(d.family ?? '').replaceAll('_', ' ')}</span>
      </div>
      <div className="muted">{d.description}</div>
      <dl className="kv">
        <dt>Entry</dt>
        <dd>{d.entry_rule}</dd>
        <dt>Exit</dt>
        <dd>{d.exit_rule}</dd>
        <dt>Risk constraints</dt>
        <dd>{(d.risk ?? []).join('; ')}</dd>
        <dt>Data needed</dt>
        <dd>{(d.data ?? []).join(', ') + warmup}</dd>
      </dl>
      {tab === 'walk' && <p className="fine">Walk-forward tries a small built-in parameter grid on the training period only.</p>}
      {(tab === 'backtest' || tab === 'mc') && (
        <div className="grid3">
          {Object.entries(d.params ?? {}).map(([name, p]) => (
            <label key={name}>
              {p.label || name} <span className="fine">{`(${asSent(p.min)}–${asSent(p.max)})`}</span>
              <input
                type="number"
                step="any"
                min={finiteOr(p.min)}
                max={finiteOr(p.max)}
                placeholder={Number.isFinite(p.default) ? String(p.default) : ''}
                value={params[name] ?? ''}
                onChange={(e) => setParam(name, e.target.value)}
              />
            </label>
          ))}
        </div>
      )}
    </div>
  );
}

/** The strategy laboratory: one shared form, five kinds of test, each tab keeping its last answer. */
export function StrategyLabPage() {
  const [tab, setTab] = useState<LabTab>('backtest');
  const [fields, setFields] = useState<LabFields>(INITIAL_FIELDS);
  const [params, setParams] = useState<Record<string, string>>({});
  const [picked, setPicked] = useState<string[]>(() => [...INITIAL_COMPARE]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [results, setResults] = useState<LabResults>({});
  const running = useRef(false);
  // Without the catalogue the page says why and still runs the default strategy.
  const catalogue = useLoad(loadStrategyCatalogue, { onFailure: (err) => setError(errorMessage(err)) }).value?.strategies ?? NO_STRATEGIES;

  const set = (name: keyof LabFields) => (e: { target: { value: string } }) => setFields((f) => ({ ...f, [name]: e.target.value }));
  const definition = catalogue.find((d) => d.key === fields.strategy);
  const showStrategy = tab === 'backtest' || tab === 'walk' || tab === 'mc';
  const showMoney = tab !== 'corr';
  const tooFewPicked = tab === 'compare' && picked.length < 2;

  function toggle(key: string) {
    setPicked((list) => (list.includes(key) ? list.filter((k) => k !== key) : [...list, key]));
  }

  async function run(event: FormEvent) {
    event.preventDefault();
    if (running.current || tooFewPicked) return;
    const at = tab;
    const body = labRequest(at, fields, params, definition, picked);
    running.current = true;
    setBusy(true);
    setError('');
    try {
      const answer = await send(at, body);
      setResults((r) => ({ ...r, [at]: answer }));
    } catch (err) {
      setError(errorMessage(err));
      // A refused run keeps the tab's earlier result; an answer that cannot be read replaces it, so
      // the earlier result is not taken for the new run's.
      if (err instanceof UnreadableAnswer) setResults((r) => ({ ...r, [at]: undefined }));
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  return (
    <div className="stack">
      <div className="alert info">
        A backtest measures the past under modelled costs. It is evidence to weigh, never a promise. The honest test is <b>walk-forward</b>: parameters are
        chosen on older data and judged on newer data they never saw.
      </div>
      <Tabs tabs={LAB_TABS} current={tab} onSelect={setTab} />
      <form className="card stack sm" onSubmit={(e) => void run(e)}>
        <div className="grid3">
          {showStrategy && (
            <label>
              Strategy
              <select
                value={fields.strategy}
                onChange={(e) => {
                  set('strategy')(e);
                  setParams({});
                }}
              >
                {catalogue.map((d) => (
                  <option key={d.key} value={d.key}>
                    {d.title}
                  </option>
                ))}
              </select>
            </label>
          )}
          <label>
            Symbols
            <input type="text" required value={fields.symbols} onChange={set('symbols')} />
          </label>
          <label>
            History
            <select value={fields.range} onChange={set('range')}>
              {HISTORY_RANGES.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.text}
                </option>
              ))}
            </select>
          </label>
          {showMoney && (
            <>
              <label>
                Starting capital ($)
                <input type="number" required min={1000} value={fields.capital} onChange={set('capital')} />
              </label>
              <label>
                Fees per side (bps)
                <input type="number" required step="any" min={0} max={100} value={fields.fees} onChange={set('fees')} />
              </label>
              <label>
                Slippage per side (bps)
                <input type="number" required step="any" min={0} max={200} value={fields.slippage} onChange={set('slippage')} />
              </label>
              <label>
                Risk per trade (% of equity)
                <input type="number" required step="any" min={0.05} max={5} value={fields.risk} onChange={set('risk')} />
              </label>
            </>
          )}
        </div>
        {tab === 'compare' && (
          <div className="row wrap" role="group" aria-label="Strategies to compare">
            {catalogue.map((d) => (
              <label key={d.key} className="row">
                <input type="checkbox" checked={picked.includes(d.key)} onChange={() => toggle(d.key)} /> {d.title}
              </label>
            ))}
          </div>
        )}
        {showStrategy && definition && (
          <StrategyCard d={definition} tab={tab} params={params} setParam={(name, text) => setParams((p) => ({ ...p, [name]: text }))} />
        )}
        <div className="row">
          <button type="submit" className="btn primary" disabled={busy || tooFewPicked}>
            {busy ? 'Running...' : 'Run'}
          </button>
          {busy && <span className="muted">Downloading history and simulating. Long ranges take a little while.</span>}
        </div>
      </form>
      <ErrorBox text={error} />
      {tab === 'backtest' && results.backtest && <BacktestResultView bt={results.backtest} />}
      {tab === 'walk' && results.walk && <WalkForwardView wf={results.walk} />}
      {tab === 'compare' && results.compare && <ComparisonView cmp={results.compare} />}
      {tab === 'mc' && results.mc && <MonteCarloView mc={results.mc} />}
      {tab === 'corr' && results.corr && <CorrelationView corr={results.corr} />}
    </div>
  );
}
