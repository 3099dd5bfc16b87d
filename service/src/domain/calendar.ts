// Days and the US session calendar. The made-up market trades on weekdays and dates its bars by
// the New York calendar, so a bar's day is the exchange's day wherever the service runs.
import type { MarketCalendar, MarketHoliday } from '../../../contract';

/** "YYYY-MM-DD" of a time in UTC. */
export function isoDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

export function addDays(date: string, days: number): string {
  const d = new Date(`${date}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return isoDate(d.getTime());
}

export function isWeekday(date: string): boolean {
  const day = new Date(`${date}T12:00:00Z`).getUTCDay();
  return day !== 0 && day !== 6;
}

/** The n-th weekday after a date (n > 0) or before it (n < 0). */
export function weekdaysFrom(date: string, n: number): string {
  let day = date;
  let left = Math.abs(n);
  while (left > 0) {
    day = addDays(day, Math.sign(n));
    if (isWeekday(day)) left -= 1;
  }
  return day;
}

/** The n-th weekday after the day of `ms`. */
export function nthWeekdayAfter(ms: number, n: number): string {
  return weekdaysFrom(isoDate(ms), n);
}

/** The last `count` weekdays up to and including the day of `endMs`, oldest first. */
export function weekdays(count: number, endMs: number): string[] {
  const days: string[] = [];
  let day = isoDate(endMs);
  while (days.length < count) {
    if (isWeekday(day)) days.push(day);
    day = addDays(day, -1);
  }
  return days.reverse();
}

export interface NewYorkTime {
  date: string;
  /** Minutes after midnight. */
  minute: number;
  /** "HH:MM", comparable as text with the risk limits' trading window. */
  clock: string;
}

const NEW_YORK = new Intl.DateTimeFormat('en-CA', {
  timeZone: 'America/New_York',
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

export function newYorkTime(ms: number): NewYorkTime {
  const parts = NEW_YORK.formatToParts(new Date(ms));
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '00';
  const [hour, minute] = [part('hour'), part('minute')];
  return { date: `${part('year')}-${part('month')}-${part('day')}`, minute: Number(hour) * 60 + Number(minute), clock: `${hour}:${minute}` };
}

/** The market's day at a time: the New York date, or the weekday before it at a weekend. */
export function marketDay(ms: number): string {
  let day = newYorkTime(ms).date;
  while (!isWeekday(day)) day = addDays(day, -1);
  return day;
}

/** Exchange holidays (New York dates). */
const HOLIDAYS: MarketHoliday[] = [
  { date: '2025-01-01', name: "New Year's Day" },
  { date: '2025-01-20', name: 'Martin Luther King Jr. Day' },
  { date: '2025-02-17', name: "Washington's Birthday" },
  { date: '2025-04-18', name: 'Good Friday' },
  { date: '2025-05-26', name: 'Memorial Day' },
  { date: '2025-06-19', name: 'Juneteenth' },
  { date: '2025-07-04', name: 'Independence Day' },
  { date: '2025-09-01', name: 'Labor Day' },
  { date: '2025-11-27', name: 'Thanksgiving Day' },
  { date: '2025-12-25', name: 'Christmas Day' },
  { date: '2026-01-01', name: "New Year's Day" },
  { date: '2026-01-19', name: 'Martin Luther King Jr. Day' },
  { date: '2026-02-16', name: "Washington's Birthday" },
  { date: '2026-04-03', name: 'Good Friday' },
  { date: '2026-05-25', name: 'Memorial Day' },
  { date: '2026-06-19', name: 'Juneteenth' },
  { date: '2026-07-03', name: 'Independence Day (observed)' },
  { date: '2026-09-07', name: 'Labor Day' },
  { date: '2026-11-26', name: 'Thanksgiving Day' },
  { date: '2026-12-25', name: 'Christmas Day' },
  { date: '2027-01-01', name: "New Year's Day" },
  { date: '2027-01-18', name: 'Martin Luther King Jr. Day' },
  { date: '2027-02-15', name: "Washington's Birthday" },
  { date: '2027-03-26', name: 'Good Friday' },
  { date: '2027-05-31', name: 'Memorial Day' },
  { date: '2027-06-18', name: 'Juneteenth (observed)' },
  { date: '2027-07-05', name: 'Independence Day (observed)' },
  { date: '2027-09-06', name: 'Labor Day' },
  { date: '2027-11-25', name: 'Thanksgiving Day' },
  { date: '2027-12-24', name: 'Christmas Day (observed)' },
  { date: '2028-01-17', name: 'Martin Luther King Jr. Day' },
  { date: '2028-02-21', name: "Washington's Birthday" },
  { date: '2028-04-14', name: 'Good Friday' },
  { date: '2028-05-29', name: 'Memorial Day' },
  { date: '2028-06-19', name: 'Juneteenth' },
  { date: '2028-07-04', name: 'Independence Day' },
  { date: '2028-09-04', name: 'Labor Day' },
  { date: '2028-11-23', name: 'Thanksgiving Day' },
  { date: '2028-12-25', name: 'Christmas Day' },
];

/** Sessions that close at 13:00. */
const EARLY_CLOSES = new Set(['2025-07-03', '2025-11-28', '2025-12-24', '2026-11-27', '2026-12-24', '2027-11-26', '2028-07-03', '2028-11-24']);

const OPEN_MINUTE = 9 * 60 + 30;
const CLOSE_MINUTE = 16 * 60;
const EARLY_CLOSE_MINUTE = 13 * 60;

function isTradingDay(date: string): boolean {
  return isWeekday(date) && !HOLIDAYS.some((h) => h.date === date);
}

export function marketCalendar(ms: number): MarketCalendar {
  const { date, minute } = newYorkTime(ms);
  const tradingDay = isTradingDay(date);
  const early = EARLY_CLOSES.has(date);
  const closeMinute = early ? EARLY_CLOSE_MINUTE : CLOSE_MINUTE;
  const openNow = tradingDay && minute >= OPEN_MINUTE && minute < closeMinute;
  let next = tradingDay && minute < OPEN_MINUTE ? date : addDays(date, 1);
  while (!isTradingDay(next)) next = addDays(next, 1);
  return {
    open_now: openNow,
    trading_day: tradingDay,
    holiday: HOLIDAYS.find((h) => h.date === date)?.name ?? null,
    close: early ? '13:00' : '16:00',
    early_close: early,
    next_trading_day: next,
    upcoming_holidays: HOLIDAYS.filter((h) => h.date > date).slice(0, 5),
  };
}
