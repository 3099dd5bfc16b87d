// The strategy lab's form as plain data: its fields, and the request each tab sends.
import type { BacktestRequest, HistoryRange, StrategyDefinition } from '../../contract';

export type LabTab = 'backtest' | 'walk' | 'compare' | 'mc' | 'corr';

export const HISTORY_RANGES: readonly { value: HistoryRange; text: string }[] = [
  { value: '1y', text: '1 year' },
  { value: '2y', text: '2 years' },
  { value: '5y_daily', text: '5 years' },
  { value: '10y', text: '10 years' },
];

export const LAB_TABS: readonly { key: LabTab; label: string }[] = [
  { key: 'backtest', label: 'Backtest' },
  { key: 'walk', label: 'Walk-forward (out of sample)' },
  { key: 'compare', label: 'Compare strategies' },
  { key: 'mc', label: 'Monte Carlo' },
  { key: 'corr', label: 'Correlation' },
];

/** The texts the form holds; the inputs' own limits keep them valid before a run. */
export interface LabFields {
  strategy: string;
  symbols: string;
  range: string;
  capital: string;
  fees: string;
  slippage: string;
  risk: string;
}

export const INITIAL_FIELDS: LabFields = {
  strategy: 'morlesk_core',
  symbols: 'AAPL, MSFT, JPM',
  range: '1y',
  capital: '100000',
  fees: '1',
  slippage: '5',
  risk: '1',
};

export const INITIAL_COMPARE: readonly string[] = ['morlesk_core', 'trend_ema', 'donchian_breakout'];

/** The pieces between runs of blanks and commas, as typed. */
export function splitSymbols(text: string): string[] {
  return text.split(/[\s,]+/).filter((piece) => piece !== '');
}

/** Tabs whose request carries the typed parameters. */
const PARAMETER_TABS: readonly LabTab[] = ['backtest', 'mc'];

/**
 * The body of a run. Parameters go only from the tabs that show them, only those the chosen
 * strategy has and only when typed, so an empty field leaves the service's default in force.
 */
export function labRequest(tab: LabTab, fields: LabFields, params: Record<string, string>, definition: StrategyDefinition | undefined, picked: readonly string[]): BacktestRequest {
  const sent: Record<string, number> = {};
  if (PARAMETER_TABS.includes(tab) && definition) {
    for (const name of Object.keys(definition.params)) {
      const text = (params[name] ?? '').trim();
      if (text !== '') sent[name] = Number(text);
    }
  }
  return {
    strategy: fields.strategy,
    symbols: splitSymbols(fields.symbols),
    range: fields.range,
    initial_capital: Number(fields.capital),
    cost_bps: Number(fields.fees),
    slippage_bps: Number(fields.slippage),
    risk_per_trade_pct: Number(fields.risk),
    params: sent,
    ...(tab === 'compare' ? { strategies: [...picked] } : {}),
  };
}
