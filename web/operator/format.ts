// How the operator console turns the service's words, codes and times into text and colours.
import type { SecurityEvent } from '../../contract';

/** The colour class of a worker's or provider's status word. */
export function statusClass(status: string | null | undefined): 'up' | 'muted' | 'down' {
  if (status === 'ok') return 'up';
  if (status === 'unknown' || status === 'never_run') return 'muted';
  return 'down';
}

/** A code shown in words: every underscore a blank. */
export function inWords(code: string): string {
  return code.replaceAll('_', ' ');
}

/** A security code without its first "auth.", "risk." and "admin." namespace, in words. */
export function securityCodeLabel(code: string): string {
  return inWords(code.replace('auth.', '').replace('risk.', '').replace('admin.', ''));
}

/** " (13s ago)" for a worker last seen 12.6 s ago; nothing when the service does not know. */
export function ageText(ageSeconds: number | null): string {
  return ageSeconds === null ? '' : ` (${Math.round(ageSeconds)}s ago)`;
}

/** Date and time to the second as the service wrote them, the code and the address (if any). */
export function eventLine(event: SecurityEvent): string {
  return `${event.ts.slice(0, 19).replace('T', ' ')} · ${event.action} ${event.ip ?? ''}`;
}

/** The time of day of an ISO date-time in the user's locale; text that is not a time stays as sent. */
export function timeOfDay(isoText: string): string {
  const at = new Date(isoText);
  return Number.isNaN(at.getTime()) ? isoText : at.toLocaleTimeString();
}
