// Market data made up on the spot: index prices that drift through the day
// around plausible levels, and the real shape of the US session calendar.
import type { FastifyPluginAsync } from 'fastify';
import type { IndexQuotes, MarketCalendar, MarketHoliday } from '../../../contract';
import { requireUser } from '../guards';

const INDEX_LEVELS: Record<string, number> = { SPY: 521.4, QQQ: 447.9, DIA: 391.2, IWM: 204.6 };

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

interface NewYorkTime {
  date: string;
  minute: number;
}

function newYorkTime(ms: number): NewYorkTime {
  const parts = new Intl.DateTimeFormat('en-CA', {
    timeZone: 'America/New_York',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  }).formatToParts(new Date(ms));
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '00';
  return { date: `${part('year')}-${part('month')}-${part('day')}`, minute: Number(part('hour')) * 60 + Number(part('minute')) };
}

function addDays(date: string, days: number): string {
  const d = new Date(`${date}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

function isTradingDay(date: string): boolean {
  const weekday = new Date(`${date}T12:00:00Z`).getUTCDay();
  return weekday !== 0 && weekday !== 6 && !HOLIDAYS.some((h) => h.date === date);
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

/** A small, smooth move per fund that changes through the day and from day to day. */
export function indexQuotes(ms: number): IndexQuotes {
  const quotes: IndexQuotes = {};
  const day = Math.floor(ms / 86_400_000);
  const hour = ms / 3_600_000;
  Object.entries(INDEX_LEVELS).forEach(([symbol, level], i) => {
    const change = 0.9 * Math.sin(day * 1.7 + i * 2.1) + 0.35 * Math.sin(hour / 2 + i);
    const changePct = Math.round(change * 100) / 100;
    quotes[symbol] = { price: Math.round(level * (1 + changePct / 100) * 100) / 100, change_pct: changePct };
  });
  return quotes;
}

export const marketRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/market/indices', async (request): Promise<IndexQuotes> => {
    requireUser(request);
    return indexQuotes(app.service.now());
  });

  app.get('/api/v1/market/calendar', async (request): Promise<MarketCalendar> => {
    requireUser(request);
    return marketCalendar(app.service.now());
  });
};
