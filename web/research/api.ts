// The research pages' calls to the service: one typed function per route. Paths are written
// here only; every ticker or id goes into its path through `segment`, query fields through `query`.
// Each answer is read through its record's schema.
import { apiRead, apiRequest, segment, query } from '../core/api';
import type { BacktestRequest, IndexRange, NewsFeedScope, SimChartRequest, SimRequest, WatchlistDraft } from '../../contract';
import {
  BacktestResult,
  CorrelationResult,
  MonteCarloResult,
  NewsFeed,
  NewsSignal,
  PriceHistory,
  Quotes,
  ScreenerAnswer,
  ScreenerPresets,
  SimChart,
  SimRun,
  StockAnalysis,
  StockIntel,
  StrategyCatalogue,
  StrategyComparison,
  WalkForwardResult,
  Watchlist,
  Watchlists,
  WorldNews,
} from '../../contract';

// ---------------------------------------------------------------------------
// Check a stock.

/** The full analysis of one ticker; "." and ".." are refused before anything is sent. */
export function analyzeStock(symbol: string): Promise<StockAnalysis> {
  return apiRead(StockAnalysis, `/api/v1/quant/analyze/${segment(symbol)}`);
}

// ---------------------------------------------------------------------------
// My stocks.

export function loadWatchlists(): Promise<Watchlist[]> {
  return apiRead(Watchlists, '/api/v1/watchlists');
}

/**
 * Creates a list. The page draws nothing of the answer, but reads it as the created list: an
 * empty body is no confirmation, and the typed fields are then kept.
 */
export function createWatchlist(draft: WatchlistDraft): Promise<Watchlist> {
  return apiRead(Watchlist, '/api/v1/watchlists', { method: 'POST', body: JSON.stringify(draft) });
}

export function deleteWatchlist(id: Watchlist['id']): Promise<unknown> {
  return apiRequest(`/api/v1/watchlists/${segment(id)}`, { method: 'DELETE' });
}

/**
 * Quotes of the given tickers. Each ticker is percent-encoded on its own and the commas between
 * them stay literal, so a ticker can never add a query field or split into two.
 */
export function loadQuotes(symbols: readonly string[]): Promise<Quotes> {
  return apiRead(Quotes, `/api/v1/market/quotes?symbols=${symbols.map(encodeURIComponent).join(',')}`);
}

// ---------------------------------------------------------------------------
// Test a strategy.

export function loadStrategyCatalogue(): Promise<StrategyCatalogue> {
  return apiRead(StrategyCatalogue, '/api/v1/quant/strategies');
}

const post = (body: BacktestRequest | SimRequest) => ({ method: 'POST', body: JSON.stringify(body) });

export function runBacktest(body: BacktestRequest): Promise<BacktestResult> {
  return apiRead(BacktestResult, '/api/v1/quant/backtest', post(body));
}

export function runWalkForward(body: BacktestRequest): Promise<WalkForwardResult> {
  return apiRead(WalkForwardResult, '/api/v1/quant/walk-forward', post(body));
}

export function runComparison(body: BacktestRequest): Promise<StrategyComparison> {
  return apiRead(StrategyComparison, '/api/v1/quant/compare', post(body));
}

export function runMonteCarlo(body: BacktestRequest, paths: number): Promise<MonteCarloResult> {
  return apiRead(MonteCarloResult, `/api/v1/quant/monte-carlo${query({ paths })}`, post(body));
}

/** The symbols travel joined by commas as one query value. */
export function loadCorrelation(symbols: readonly string[], range: string): Promise<CorrelationResult> {
  return apiRead(CorrelationResult, `/api/v1/quant/correlation${query({ symbols: symbols.join(','), range })}`);
}

// ---------------------------------------------------------------------------
// Sim Lab.

export function runSimulation(body: SimRequest): Promise<SimRun> {
  return apiRead(SimRun, '/api/v1/sim/run', post(body));
}

export function loadSimChart(body: SimChartRequest): Promise<SimChart> {
  return apiRead(SimChart, '/api/v1/sim/chart', post(body));
}

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

export function loadStockIntel(ticker: string): Promise<StockIntel> {
  return apiRead(StockIntel, `/api/v1/intel/${segment(ticker)}`);
}

export function loadNewsSignal(ticker: string): Promise<NewsSignal> {
  return apiRead(NewsSignal, `/api/v1/newsfeed/signal/${segment(ticker)}`);
}

/** World finance news; an empty search is sent as an empty `q`. */
export function loadWorldNews(region: string, search: string): Promise<WorldNews> {
  return apiRead(WorldNews, `/api/v1/newsfeed/world${query({ region, q: search, limit: 48 })}`);
}

export function loadNewsFeed(scope: NewsFeedScope): Promise<NewsFeed> {
  return apiRead(NewsFeed, `/api/v1/newsfeed${query({ scope })}`);
}

// ---------------------------------------------------------------------------
// Market overview and screener. The index quotes and the calendar are the frame's own calls
// (loadIndexQuotes, loadMarketCalendar in core/api).

export function loadPriceHistory(symbol: string, range: IndexRange): Promise<PriceHistory> {
  return apiRead(PriceHistory, `/api/v1/market/history/${segment(symbol)}${query({ range })}`);
}

export function loadScreenerPresets(): Promise<ScreenerPresets> {
  return apiRead(ScreenerPresets, '/api/v1/screener/presets');
}

export function loadScreener(preset: string): Promise<ScreenerAnswer> {
  return apiRead(ScreenerAnswer, `/api/v1/screener${query({ preset, limit: 20 })}`);
}
