// The research pages' calls to the service: one typed function per route. Paths are written
// here only; every ticker or id goes into its path through `segment`, query fields through `query`.
import { apiRequest, segment, query } from '../core/api';
import type {
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  HistoryRange,
  IndexRange,
  MonteCarloResult,
  NewsFeed,
  NewsFeedScope,
  NewsSignal,
  PriceHistory,
  Quotes,
  ScreenerAnswer,
  ScreenerPresets,
  SimChart,
  SimChartRequest,
  SimRequest,
  SimRun,
  StockAnalysis,
  StockIntel,
  StrategyCatalogue,
  StrategyComparison,
  WalkForwardResult,
  Watchlist,
  WatchlistDraft,
  WorldNews,
} from '../../contract';
import {
  readNewsFeed,
  readNewsSignal,
  readPriceHistory,
  readScreenerAnswer,
  readScreenerPresets,
  readStockAnalysis,
  readStockIntel,
  readCreatedWatchlist,
  readWatchlists,
  readWorldNews,
} from './answers';

// ---------------------------------------------------------------------------
// Check a stock.

/** The full analysis of one ticker; "." and ".." are refused before anything is sent. */
export function analyzeStock(symbol: string): Promise<StockAnalysis> {
  return apiRequest<unknown>(`/api/v1/quant/analyze/${segment(symbol)}`).then(readStockAnalysis);
}

// ---------------------------------------------------------------------------
// My stocks.

export function loadWatchlists(): Promise<Watchlist[]> {
  return apiRequest<unknown>('/api/v1/watchlists').then(readWatchlists);
}

/** Creates a list; an answer that is not the created list fails, so the typed fields are kept. */
export function createWatchlist(draft: WatchlistDraft): Promise<Watchlist> {
  return apiRequest<unknown>('/api/v1/watchlists', { method: 'POST', body: JSON.stringify(draft) }).then(readCreatedWatchlist);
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

export function loadStrategyCatalogue(): Promise<StrategyCatalogue> {
  return apiRequest<StrategyCatalogue>('/api/v1/quant/strategies');
}

export function runBacktest(body: BacktestRequest): Promise<BacktestResult> {
  return apiRequest<BacktestResult>('/api/v1/quant/backtest', { method: 'POST', body: JSON.stringify(body) });
}

export function runWalkForward(body: BacktestRequest): Promise<WalkForwardResult> {
  return apiRequest<WalkForwardResult>('/api/v1/quant/walk-forward', { method: 'POST', body: JSON.stringify(body) });
}

export function runComparison(body: BacktestRequest): Promise<StrategyComparison> {
  return apiRequest<StrategyComparison>('/api/v1/quant/compare', { method: 'POST', body: JSON.stringify(body) });
}

export function runMonteCarlo(body: BacktestRequest, paths: number): Promise<MonteCarloResult> {
  return apiRequest<MonteCarloResult>(`/api/v1/quant/monte-carlo${query({ paths })}`, { method: 'POST', body: JSON.stringify(body) });
}

/** The symbols travel joined by commas as one query value. */
export function loadCorrelation(symbols: readonly string[], range: string): Promise<CorrelationResult> {
  return apiRequest<CorrelationResult>(`/api/v1/quant/correlation${query({ symbols: symbols.join(','), range })}`);
}

// ---------------------------------------------------------------------------
// Sim Lab.

export function runSimulation(body: SimRequest): Promise<SimRun> {
  return apiRequest<SimRun>('/api/v1/sim/run', { method: 'POST', body: JSON.stringify(body) });
}

export function loadSimChart(body: SimChartRequest): Promise<SimChart> {
  return apiRequest<SimChart>('/api/v1/sim/chart', { method: 'POST', body: JSON.stringify(body) });
}

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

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

export async function loadPriceHistory(symbol: string, range: IndexRange): Promise<PriceHistory> {
  return readPriceHistory(await apiRequest<unknown>(`/api/v1/market/history/${segment(symbol)}${query({ range })}`));
}

export async function loadScreenerPresets(): Promise<ScreenerPresets> {
  return readScreenerPresets(await apiRequest<unknown>('/api/v1/screener/presets'));
}

export async function loadScreener(preset: string): Promise<ScreenerAnswer> {
  return readScreenerAnswer(await apiRequest<unknown>(`/api/v1/screener${query({ preset, limit: 20 })}`));
}
