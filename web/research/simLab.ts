// The Sim Lab's choices and the small rules of its views, as plain data.
import type { SimRequest, SimStyle, SimTrade } from '../../contract';
import type { ChartMark } from '../core/charts';

export const SIM_STRATEGIES: readonly { key: string; title: string }[] = [
  { key: 'morlesk_core', title: 'Morlesk Core' },
  { key: 'trend_ema', title: 'EMA crossover' },
  { key: 'donchian_breakout', title: 'Donchian breakout' },
  { key: 'ts_momentum', title: 'Time-series momentum' },
  { key: 'rsi_reversion', title: 'RSI mean reversion' },
  { key: 'macd_trend', title: 'MACD trend' },
  { key: 'bollinger_reversion', title: 'Bollinger reversion' },
];

export const RISK_CHOICES: readonly { value: number; text: string }[] = [
  { value: 0.5, text: '0.5%' },
  { value: 1, text: '1% (default)' },
  { value: 1.5, text: '1.5%' },
  { value: 2, text: '2% (bigger wins, bigger drops)' },
  { value: 3, text: '3% (bigger wins, bigger drops)' },
];

export const STYLE_CHOICES: readonly { value: SimStyle; text: string }[] = [
  { value: 'take_profits', text: 'Take profits at 2 ATR (default, safer)' },
  { value: 'let_run', text: 'Let winners run (trailing stop)' },
];

/** The number fields hold text as typed; the rest hold their values. */
export interface SimFields {
  strategy: string;
  seed: string;
  n_stocks: string;
  years: string;
  capital: string;
  risk_pct: number;
  style: SimStyle;
  park_idle: boolean;
  market_filter: boolean;
}

export const SIM_DEFAULTS: SimFields = {
  strategy: 'morlesk_core',
  seed: '7',
  n_stocks: '12',
  years: '4',
  capital: '3500000',
  risk_pct: 1,
  style: 'take_profits',
  park_idle: true,
  market_filter: false,
};

/** A number field's content as sent: the service judges the bounds; an empty field is 0. */
function numberOf(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

export function simRequest(fields: SimFields, seed: number): SimRequest {
  return {
    strategy: fields.strategy,
    seed,
    n_stocks: numberOf(fields.n_stocks),
    years: numberOf(fields.years),
    capital: numberOf(fields.capital),
    risk_pct: fields.risk_pct,
    style: fields.style,
    park_idle: fields.park_idle,
    market_filter: fields.market_filter,
  };
}

export function seedOf(fields: SimFields): number {
  return numberOf(fields.seed);
}

/** A market number from 1 to 999 999. */
export function newMarketNumber(random: () => number = Math.random): number {
  return Math.trunc(random() * 999999) + 1;
}

const SELL_MARKS: Record<string, string> = { target: 'TP', stop: 'SL' };
const SELL_WORDS: Record<string, string> = { target: 'profit target', stop: 'stop loss', signal: 'exit rule', time: 'time limit' };

/** Buys and sells of one stock as chart marks, in the trades' order. */
export function simMarks(trades: readonly SimTrade[], symbol: string): ChartMark[] {
  const marks: ChartMark[] = [];
  for (const t of trades) {
    if (t.symbol !== symbol) continue;
    marks.push({ t: t.entry_t, side: 'buy' });
    marks.push({ t: t.exit_t, side: 'sell', text: Object.hasOwn(SELL_MARKS, t.reason) ? SELL_MARKS[t.reason] : 'S' });
  }
  return marks;
}

/** Why a trade was sold, in words; an unknown code as it came. */
export function sellWords(reason: string): string {
  return Object.hasOwn(SELL_WORDS, reason) ? SELL_WORDS[reason]! : reason;
}
