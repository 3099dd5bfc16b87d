// How the news views word and colour what the service sends: tone, ages, codes, and which
// addresses may become links or pictures.

/** Display names of intelligence source keys; a key not listed is shown as it is. */
export const NEWS_SOURCE_LABELS: Readonly<Record<string, string>> = {
  google_news: 'Google News',
  yahoo_finance: 'Yahoo Finance',
  x: 'X',
};

export function sourceLabel(key: string): string {
  return Object.hasOwn(NEWS_SOURCE_LABELS, key) ? (NEWS_SOURCE_LABELS[key] ?? key) : key;
}

const TONE_LIMIT = 0.15;

/** "up" above +0.15, "down" below -0.15, otherwise none; both limits are strict. */
export function toneClass(score: number | null | undefined): '' | 'up' | 'down' {
  if (typeof score !== 'number') return '';
  if (score > TONE_LIMIT) return 'up';
  if (score < -TONE_LIMIT) return 'down';
  return '';
}

export function toneLabel(score: number | null | undefined): string {
  const tone = toneClass(score);
  return tone === 'up' ? 'leans positive' : tone === 'down' ? 'leans negative' : 'mixed';
}

/** Whole minutes since a timestamp text, halves rounded up; null when there is no readable time. */
function minutesSince(time: string | null | undefined, now: number): number | null {
  if (typeof time !== 'string' || time === '') return null;
  const at = Date.parse(time);
  if (Number.isNaN(at)) return null;
  return Math.round((now - at) / 60_000);
}

function hoursOrDays(m: number): string {
  return m < 1440 ? `${Math.round(m / 60)} h ago` : `${Math.round(m / 1440)} d ago`;
}

/** Age of a story: "just now", "5 min ago", "3 h ago", "2 d ago"; empty without a time. */
export function relativeTime(time: string | null | undefined, now = Date.now()): string {
  const m = minutesSince(time, now);
  if (m === null) return '';
  if (m < 1) return 'just now';
  if (m < 60) return `${m} min ago`;
  return hoursOrDays(m);
}

/** Age of an intelligence item: never below "1 min ago", "time unknown" without a time. */
export function headlineAge(time: string | null | undefined, now = Date.now()): string {
  const m = minutesSince(time, now);
  if (m === null) return 'time unknown';
  if (m < 60) return `${Math.max(1, m)} min ago`;
  return hoursOrDays(m);
}

/** A code shown in words: every underscore becomes a blank. */
export function codeInWords(code: string): string {
  return code.replaceAll('_', ' ');
}

/** The news check's reason without its "news:" prefix, in words. */
export function reasonInWords(reason: string): string {
  return codeInWords(reason.startsWith('news:') ? reason.slice('news:'.length) : reason);
}

function parsed(address: unknown): URL | null {
  if (typeof address !== 'string' || address === '') return null;
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

/** An address that may become a link: only http and https, as the URL parser reads it. */
export function safeLink(address: unknown): string | null {
  const url = parsed(address);
  return url && (url.protocol === 'http:' || url.protocol === 'https:') ? url.href : null;
}

/** An address a picture may load from: https, or an inline image. */
export function safePicture(address: unknown): string | null {
  const url = parsed(address);
  if (!url) return null;
  if (url.protocol === 'https:') return url.href;
  if (url.protocol === 'data:' && url.pathname.toLowerCase().startsWith('image/')) return url.href;
  return null;
}
