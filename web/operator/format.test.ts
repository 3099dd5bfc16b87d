import { describe, expect, it } from 'vitest';
import { ageText, eventLine, securityCodeLabel, statusClass, timeOfDay } from './format';

describe('operator console wording', () => {
  it.each([
    ['ok', 'up'],
    ['unknown', 'muted'],
    ['never_run', 'muted'],
    ['degraded', 'down'],
    ['OK', 'down'],
    ['', 'down'],
    [undefined, 'down'],
    [null, 'down'],
  ])('status word %j is coloured %s', (word, colour) => {
    expect(statusClass(word)).toBe(colour);
  });

  it.each([
    ['auth.login_failed', 'login failed'],
    ['risk.kill_switch_on', 'kill switch on'],
    ['admin.trading_halt', 'trading halt'],
    // Only the first of each namespace goes, in the order auth, risk, admin.
    ['auth.risk.admin.x', 'x'],
    ['auth.auth.twice', 'auth.twice'],
    ['telegram.chat_linked', 'telegram.chat linked'],
  ])('security code %s reads "%s"', (code, label) => {
    expect(securityCodeLabel(code)).toBe(label);
  });

  it.each([
    [12.6, ' (13s ago)'],
    [12.4, ' (12s ago)'],
    [0, ' (0s ago)'],
    [null, ''],
  ])('a worker last seen %s s ago shows "%s"', (age, text) => {
    expect(ageText(age)).toBe(text);
  });

  it.each([
    [{ ts: '2026-03-04T15:00:07.123456+00:00', action: 'auth.login', ip: '10.0.0.9' }, '2026-03-04 15:00:07 · auth.login 10.0.0.9'],
    [{ ts: '2026-03-04T15:00:07Z', action: 'risk.kill_switch_on', ip: null }, '2026-03-04 15:00:07 · risk.kill_switch_on '],
    [{ ts: '2026-03-04T15:00', action: 'admin.trading_halt', ip: '' }, '2026-03-04 15:00 · admin.trading_halt '],
  ])('event %j reads %j', (event, line) => {
    expect(eventLine(event)).toBe(line);
  });

  it('a last-success time that is not a date is shown as sent', () => {
    expect(timeOfDay('yesterday')).toBe('yesterday');
  });
});
