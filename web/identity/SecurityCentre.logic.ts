// Plain helpers of the security centre, kept apart from the markup so they can be table-tested.

/** The allow-list text as entries: split at every run of blanks, line breaks and commas. */
export function splitAllowList(text: string): string[] {
  return text.split(/[\s,]+/).filter((piece) => piece !== '');
}

/** Whether `address` is one of the entries; "10.0.0.1" is not in "10.0.0.12". */
export function hasEntry(text: string, address: string): boolean {
  return splitAllowList(text).includes(address);
}

/** The text with `address` added on a line of its own. */
export function appendEntry(text: string, address: string): string {
  if (text === '' || text.endsWith('\n')) return text + address;
  return `${text}\n${address}`;
}

/** An event code in words: "auth.mfa_enabled" reads "auth mfa enabled". */
export function actionInWords(action: string | null | undefined): string {
  return (action ?? '').replace(/[._]/g, ' ');
}

/** A service date-time in the user's locale; a missing one is "n/a", never the 1970 epoch. */
export function fmtDateTime(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return 'n/a';
  const when = new Date(value);
  return Number.isNaN(when.getTime()) ? value : when.toLocaleString();
}

export function scoreColour(score: number): string {
  if (score >= 80) return 'var(--good)';
  if (score >= 55) return 'var(--warn)';
  return 'var(--bad)';
}
