// The research pages' calls to the service: one typed function per route. Paths are written
// here only; every ticker or id goes into its path through `segment`, query fields through `query`.
import { apiRequest, segment, query } from '../core/api';
import type {
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  MonteCarloResult,
  SimChart,
  SimChartRequest,
  SimRequest,
  SimRun,
  StrategyCatalogue,
  StrategyComparison,
  WalkForwardResult,
} from '../../contract';

// ---------------------------------------------------------------------------
// Check a stock.

// ---------------------------------------------------------------------------
// My stocks.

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

// ---------------------------------------------------------------------------
// Market overview and screener.
