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

import type {
  HistoryRange,
  NewsFeed,
  NewsFeedScope,
  NewsSignal,
  PriceHistory,
  ScreenerAnswer,
  ScreenerPresets,
  StockIntel,
  WorldNews,
} from '../../contract';
import {
  readNewsFeed,
  readNewsSignal,
  readPriceHistory,
  readScreenerAnswer,
  readScreenerPresets,
  readStockIntel,
  readWorldNews,
} from './answers';

export async function loadStockIntel(ticker: string): Promise<StockIntel> {
  return readStockIntel(await apiRequest<unknown>(`/api/v1/intel/${segment(ticker)}`));
}

export async function loadNewsSignal(ticker: string): Promise<NewsSignal> {
  return readNewsSignal(await apiRequest<unknown>(`/api/v1/newsfeed/signal/${segment(ticker)}`));
}

/** World finance news; an empty search is sent as an empty `q`. */
export async function loadWorldNews(region: string, search: string): Promise<WorldNews> {
  return readWorldNews(await apiRequest<unknown>(`/api/v1/newsfeed/world${query({ region, q: search, limit: 48 })}`));
}

export async function loadNewsFeed(scope: NewsFeedScope): Promise<NewsFeed> {
  return readNewsFeed(await apiRequest<unknown>(`/api/v1/newsfeed${query({ scope })}`));
}

// ---------------------------------------------------------------------------
// Market overview and screener. The index quotes and the calendar are the frame's own calls
// (loadIndexQuotes, loadMarketCalendar in core/api).

export async function loadPriceHistory(symbol: string, range: HistoryRange): Promise<PriceHistory> {
  return readPriceHistory(await apiRequest<unknown>(`/api/v1/market/history/${segment(symbol)}${query({ range })}`));
}

export async function loadScreenerPresets(): Promise<ScreenerPresets> {
  return readScreenerPresets(await apiRequest<unknown>('/api/v1/screener/presets'));
}

export async function loadScreener(preset: string): Promise<ScreenerAnswer> {
  return readScreenerAnswer(await apiRequest<unknown>(`/api/v1/screener${query({ preset, limit: 20 })}`));
}
