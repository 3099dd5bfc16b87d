// The research pages' calls to the service: one typed function per route. Paths are written
// here only; every ticker or id goes into its path through `segment`, query fields through `query`.
import { apiRequest, segment, query } from '../core/api';
import type { Quotes, StockAnalysis, Watchlist, WatchlistDraft } from '../../contract';

// ---------------------------------------------------------------------------
// Check a stock.

/** The full analysis of one ticker; "." and ".." are refused before anything is sent. */
export function analyzeStock(symbol: string): Promise<StockAnalysis> {
  return apiRequest<StockAnalysis>(`/api/v1/quant/analyze/${segment(symbol)}`);
}

// ---------------------------------------------------------------------------
// My stocks.

export function loadWatchlists(): Promise<Watchlist[]> {
  return apiRequest<Watchlist[]>('/api/v1/watchlists');
}

export function createWatchlist(draft: WatchlistDraft): Promise<unknown> {
  return apiRequest('/api/v1/watchlists', { method: 'POST', body: JSON.stringify(draft) });
}

export function deleteWatchlist(id: Watchlist['id']): Promise<unknown> {
  return apiRequest(`/api/v1/watchlists/${segment(id)}`, { method: 'DELETE' });
}

/**
 * Quotes of the given tickers. Each ticker is percent-encoded on its own and the commas between
 * them stay literal, so a ticker can never add a query field or split into two.
 */
export function loadQuotes(symbols: readonly string[]): Promise<Quotes> {
  return apiRequest<Quotes>(`/api/v1/market/quotes?symbols=${symbols.map(encodeURIComponent).join(',')}`);
}

// ---------------------------------------------------------------------------
// Test a strategy.

// ---------------------------------------------------------------------------
// Sim Lab.

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

// ---------------------------------------------------------------------------
// Market overview and screener.
