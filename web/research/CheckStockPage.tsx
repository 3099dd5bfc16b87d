import { useEffect, useState, type FormEvent } from 'react';
import { asSent } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { analyzeStock } from './api';
import { StockAnalysisView } from './StockAnalysisView';

export interface CheckStockPageProps {
  /** The application-wide current symbol. */
  symbol: string;
  setSymbol: (symbol: string) => void;
}

/** The full analysis of one ticker, as the service computes it. */
export function CheckStockPage({ symbol, setSymbol }: CheckStockPageProps) {
  const [field, setField] = useState(symbol);
  // An answer about an earlier symbol is dropped; a failure takes the analysis on show away.
  const analysis = useLoad(() => analyzeStock(symbol), { key: symbol });
  const { busy, state } = analysis;
  const shown = state.status === 'read' ? state.value : null;

  useEffect(() => setField(symbol), [symbol]);

  function submit(event: FormEvent): void {
    event.preventDefault();
    if (busy) return;
    const ticker = field.trim().toUpperCase();
    if (ticker === '') return;
    if (ticker === symbol) analysis.reload().catch(() => undefined);
    else setSymbol(ticker);
  }

  return (
    <div className="stack">
      <form className="row" onSubmit={submit}>
        <input
          className="ticker-field"
          aria-label="Ticker"
          placeholder="Stock ticker, e.g. MSFT"
          maxLength={8}
          value={field}
          onChange={(e) => setField(e.target.value)}
        />
        <button type="submit" className="btn primary" disabled={busy}>
          {busy ? 'Computing...' : 'Analyze'}
        </button>
        {shown?.ok && (
          <span className="muted">
            {asSent(shown.bars)} daily bars · as of {shown.as_of || 'n/a'}
          </span>
        )}
      </form>
      {/* A new request takes the last failure's sentence away at once. */}
      {state.status === 'failed' && !busy && <ErrorBox text={state.message} />}
      {shown && !shown.ok && <div className="alert warn">{shown.note}</div>}
      {shown?.ok && <StockAnalysisView a={shown} />}
    </div>
  );
}
