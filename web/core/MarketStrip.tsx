import { loadIndexQuotes } from './api';
import { toFixedPoint } from './format';
import type { IndexQuote } from '../../contract';
import { useLoad } from './useLoad';

const STRIP_INDEXES: readonly { symbol: string; name: string }[] = [
  { symbol: 'SPY', name: 'S&P 500' },
  { symbol: 'QQQ', name: 'Nasdaq 100' },
  { symbol: 'DIA', name: 'Dow' },
  { symbol: 'IWM', name: 'Small caps' },
];

const POLL_MS = 60_000;

function usablePrice(quote: IndexQuote | undefined): number | null {
  if (!quote || quote.error) return null;
  return quote.price ?? null;
}

/** The index funds' prices in the top bar; a failed poll keeps the last answer. */
export function MarketStrip() {
  const quotes = useLoad(loadIndexQuotes, { pollMs: POLL_MS }).value;

  if (!quotes) return null;
  return (
    <div className="strip" aria-label="Market indexes">
      {STRIP_INDEXES.map(({ symbol, name }) => {
        const quote = quotes[symbol];
        const price = usablePrice(quote);
        if (price === null) return null;
        const change = quote?.change_pct ?? 0;
        const up = change >= 0;
        return (
          <div key={symbol}>
            <b>{symbol}</b>
            <span className="nm">{name}</span>
            <span>${toFixedPoint(price, 2)}</span>
            <span className={up ? 'up' : 'down'}>
              {up ? '+' : ''}
              {toFixedPoint(change, 2)}%
            </span>
          </div>
        );
      })}
    </div>
  );
}
