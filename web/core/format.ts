// Number formatting shared by every view.

const MISSING = 'n/a';

function isMissing(x: number | null | undefined): x is null | undefined {
  return x === null || x === undefined || Number.isNaN(x);
}

/**
 * Fixed-point text of x·10^shift with exactly `digits` decimals: a point, no grouping, and
 * the number's exact binary value rounded with a half going away from zero (so 0.125 gives
 * 0.13, while 1.005, stored as 1.00499..., gives 1.00). A negative value that rounds to zero
 * keeps its minus.
 */
export function toFixedPoint(x: number, digits: number, shift = 0): string {
  const d = Math.max(0, Math.min(100, Math.trunc(digits) || 0));
  const v = shift === 0 ? x : x * 10 ** shift;
  if (!Number.isFinite(v)) return MISSING;
  // Number#toFixed rounds the exact value, ties away from zero, and keeps the minus.
  if (Math.abs(v) < 1e21) return v.toFixed(d);
  // Past 1e21 toFixed switches to exponent form; doubles that large are whole numbers.
  const whole = BigInt(v).toString();
  return d === 0 ? whole : `${whole}.${'0'.repeat(d)}`;
}

/** A fraction as a percentage: 0.1234 → "12.3%". */
export function fmtPct(x: number | null | undefined, d = 1): string {
  if (isMissing(x)) return MISSING;
  const text = toFixedPoint(x, d, 2);
  return text === MISSING ? text : `${text}%`;
}

/** A gain or loss as a signed percentage: "+" for zero and above, a negative keeps its minus. */
export function fmtSignedPct(x: number | null | undefined, d = 1): string {
  if (isMissing(x)) return MISSING;
  const text = toFixedPoint(x, d, 2);
  if (text === MISSING) return text;
  return `${x >= 0 ? '+' : ''}${text}%`;
}

/** A number with d decimals; a text (already formatted by the service) passes through. */
export function fmtNum(x: unknown, d = 2): string {
  if (x === null || x === undefined) return MISSING;
  if (typeof x === 'number') return Number.isNaN(x) ? MISSING : toFixedPoint(x, d);
  return typeof x === 'string' ? x : String(x);
}

/**
 * The locale the figures are written in: the platform's default as the number formatter resolves
 * it. Always a tag the platform accepts, even where the reported language is not one ("C").
 */
export function displayLocale(): string {
  return new Intl.NumberFormat().resolvedOptions().locale;
}

/** US dollars in the user's locale with exactly d fraction digits; a missing amount is "n/a". */
export function fmtUsd(x: number, d = 2): string {
  if (isMissing(x)) return MISSING;
  const digits = Math.max(0, Math.min(20, Math.trunc(d) || 0));
  return new Intl.NumberFormat(displayLocale(), {
    style: 'currency',
    currency: 'USD',
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(x);
}

/** A figure as the service sent it, with its unit; "n/a" (without the unit) when it is missing. */
export function asSent(x: number | string | null | undefined, unit = ''): string {
  if (x === null || x === undefined || (typeof x === 'number' && Number.isNaN(x))) return MISSING;
  return `${x}${unit}`;
}

/** Colour class of a signed figure: "up" above zero, "down" below, none otherwise. */
export function signClass(x: number | null | undefined): '' | 'up' | 'down' {
  if (isMissing(x) || x === 0) return '';
  return x > 0 ? 'up' : 'down';
}
