// The decision log's cells without markup.
import type { CoreReasoning, DecisionLogEntry } from '../../contract';
import { fmtNum } from '../core/format';

const LISTED_ACTIONS: readonly string[] = ['enter', 'exit', 'skip'];

/** The entries shown: with the filter on only entries, exits and skips, spelled exactly so. */
export function shownEntries(list: readonly DecisionLogEntry[] | null, filtered: boolean): DecisionLogEntry[] {
  if (!list) return [];
  return filtered ? list.filter((e) => LISTED_ACTIONS.includes(e.action)) : [...list];
}

export function actionChipClass(action: string): string {
  if (action === 'enter') return 'chip ok';
  if (action === 'exit') return 'chip warnc';
  return 'chip';
}

/** The service's time as local date and time; a time it cannot read is shown as sent. */
export function localTime(ts: string): string {
  const time = new Date(ts);
  return Number.isNaN(time.getTime()) ? String(ts) : time.toLocaleString();
}

/** A price with two decimals; the service may send it as numeric text, which is read as a number first. */
export function priceText(price: number | string): string {
  const value = typeof price === 'string' ? Number(price.trim()) : price;
  if (typeof price === 'string' && (price.trim() === '' || !Number.isFinite(value))) return price;
  return fmtNum(value, 2);
}

const isSet = (x: unknown) => x !== undefined && x !== null && x !== '';

/** "buy 12 @ 187.50, stop 180.2", or null when the strategy proposed nothing. */
export function proposalText(p: DecisionLogEntry['proposal']): string | null {
  if (!isSet(p.side)) return null;
  let text = `${String(p.side)} ${isSet(p.qty) ? String(p.qty) : ''} `;
  if (p.price !== undefined && isSet(p.price)) text += `@ ${priceText(p.price)}`;
  if (isSet(p.stop)) text += `, stop ${String(p.stop)}`;
  return text;
}

export type RiskVerdict = { text: string; cls: 'muted' | 'up' | 'down' };

export function riskVerdict(r: DecisionLogEntry['risk']): RiskVerdict {
  if (!Object.hasOwn(r, 'approved')) return { text: 'n/a', cls: 'muted' };
  if (r.approved === true) return { text: 'approved', cls: 'up' };
  const reasons = (r.reasons ?? []).map((code) => code.replaceAll('_', ' '));
  return { text: `rejected: ${reasons.join(', ')}`, cls: 'down' };
}

/** The layered reasoning the inputs carry, if any. */
export function reasoningOf(entry: DecisionLogEntry): CoreReasoning | null {
  return entry.inputs.reasoning ?? null;
}

function valueText(value: unknown): string {
  return typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value);
}

/** "Inputs: a b = 1.5 · c = true · order 7": every input but the reasoning, in the map's order. */
export function inputsLine(entry: DecisionLogEntry): string {
  const pieces = Object.entries(entry.inputs)
    .filter(([key]) => key !== 'reasoning')
    .map(([key, value]) => `${key.replaceAll('_', ' ')} = ${valueText(value)}`);
  const order = isSet(entry.order_id) ? ` · order ${String(entry.order_id)}` : '';
  return `Inputs: ${pieces.join(' · ')}${order}`;
}
