import { useCallback, useEffect, useState, type FormEvent } from 'react';
import type { StockAnalysis } from '../../contract';
import { errorMessage } from '../core/api';
import { asSent } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { useLatestRequest } from '../core/useLatestRequest';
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
  const [analysis, setAnalysis] = useState<StockAnalysis | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const latest = useLatestRequest();

  const load = useCallback(async (ticker: string) => {
    const current = latest.begin();
    setBusy(true);
    setError('');
    try {
      const answer = await analyzeStock(ticker);
      if (current()) setAnalysis(answer);
    } catch (e) {
      if (current()) {
        setError(errorMessage(e));
        setAnalysis(null);
      }
    } finally {
      if (current()) setBusy(false);
    }
  }, [latest]);

  useEffect(() => {
    setField(symbol);
    void load(symbol);
  }, [symbol, load]);

  function submit(event: FormEvent): void {
    event.preventDefault();
    if (busy) return;
    const ticker = field.trim().toUpperCase();
    if (ticker === '') return;
    if (ticker === symbol) void load(symbol);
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
        {analysis?.ok && (
          <span className="muted">
            {asSent(analysis.bars)} daily bars · as of {analysis.as_of || 'n/a'}
          </span>
        )}
      </form>
      <ErrorBox text={error} />
      {analysis && !analysis.ok && <div className="alert warn">{analysis.note}</div>}
      {analysis?.ok && <StockAnalysisView a={analysis} />}
    </div>
  );
}
