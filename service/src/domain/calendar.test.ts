import { describe, expect, it } from 'vitest';
import { marketCalendar } from './calendar';

describe('market calendar', () => {
  it.each([
    { at: '2026-03-04T15:00:00Z', open: true, next: '2026-03-05', note: 'a Wednesday morning' },
    { at: '2026-03-04T14:00:00Z', open: false, next: '2026-03-04', note: 'before the opening bell' },
    { at: '2026-03-06T21:30:00Z', open: false, next: '2026-03-09', note: 'Friday after the close' },
    { at: '2026-07-01T13:45:00Z', open: true, next: '2026-07-02', note: 'summer time, 09:45 in New York' },
    { at: '2026-04-03T15:00:00Z', open: false, next: '2026-04-06', note: 'Good Friday' },
    { at: '2026-11-27T17:30:00Z', open: true, next: '2026-11-30', note: 'early-close day before 13:00' },
    { at: '2026-11-27T18:30:00Z', open: false, next: '2026-11-30', note: 'early-close day after 13:00' },
  ])('$note: open=$open, next session $next', ({ at, open, next }) => {
    const calendar = marketCalendar(Date.parse(at));
    expect(calendar.open_now).toBe(open);
    expect(calendar.next_trading_day).toBe(next);
  });

  it('names the holiday and the early close', () => {
    expect(marketCalendar(Date.parse('2026-04-03T15:00:00Z'))).toMatchObject({ trading_day: false, holiday: 'Good Friday' });
    expect(marketCalendar(Date.parse('2026-11-27T15:00:00Z'))).toMatchObject({ close: '13:00', early_close: true, holiday: null });
    const upcoming = marketCalendar(Date.parse('2026-03-04T15:00:00Z')).upcoming_holidays;
    expect(upcoming[0]).toEqual({ date: '2026-04-03', name: 'Good Friday' });
  });
});
