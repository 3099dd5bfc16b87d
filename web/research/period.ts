import type { DateWindow } from '../../contract';

/** "2025-01-02 to 2026-01-02"; a date the service left out reads "n/a", and a window without either is "n/a". */
export function periodText(w: DateWindow): string {
  if (!w.start && !w.end) return 'n/a';
  return `${w.start || 'n/a'} to ${w.end || 'n/a'}`;
}
