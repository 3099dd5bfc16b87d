// Number formatting shared by every view. Figures are rounded on the number's
// shortest decimal text, so a value the service sent as 1.005 shows as 1.01 and
// never falls victim to its binary neighbour 1.00499999...

const MISSING = 'n/a';

function isMissing(x: number | null | undefined): x is null | undefined {
  return x === null || x === undefined || Number.isNaN(x);
}

/**
 * Fixed-point text of x·10^shift with exactly `digits` decimals: a point, no grouping,
 * a half rounded away from zero, and a leading minus for any negative value, even one
 * that rounds to zero.
 */
export function toFixedPoint(x: number, digits: number, shift = 0): string {
  const d = Math.max(0, Math.min(100, Math.trunc(digits) || 0));
  if (!Number.isFinite(x)) return MISSING;
  const sign = x < 0 ? '-' : '';
  if (x === 0) return sign + padFraction('0', d);

  // Shortest round-trip digits of |x| and the position of the decimal point in them.
  const [mantissa = '0', exponent = '0'] = Math.abs(x).toExponential().split('e');
  const digitsText = mantissa.replace('.', '');
  const pointAt = Number(exponent) + 1 + shift;
  const keep = pointAt + d;

  let scaled: bigint;
  if (keep < 0) {
    scaled = 0n;
  } else {
    const padded = digitsText.padEnd(keep + 1, '0');
    const head = padded.slice(0, keep);
    const next = padded.charCodeAt(keep) - 48;
    scaled = BigInt(head === '' ? '0' : head) + (next >= 5 ? 1n : 0n);
  }
  return sign + padFraction(scaled.toString(), d);
}

function padFraction(scaledDigits: string, d: number): string {
  if (d === 0) return scaledDigits;
  const s = scaledDigits.padStart(d + 1, '0');
  return `${s.slice(0, s.length - d)}.${s.slice(s.length - d)}`;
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

/** US dollars in the user's locale with exactly d fraction digits. */
export function fmtUsd(x: number, d = 2): string {
  const digits = Math.max(0, Math.min(20, Math.trunc(d) || 0));
  return new Intl.NumberFormat(undefined, {
    style: 'currency',
    currency: 'USD',
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(x);
}

/** Colour class of a signed figure: "up" above zero, "down" below, none otherwise. */
export function signClass(x: number | null | undefined): '' | 'up' | 'down' {
  if (isMissing(x) || x === 0) return '';
  return x > 0 ? 'up' : 'down';
}
