import type { MarketCalendar } from '../../contract';

/** "US market OPEN until 16:00" or "US market CLOSED · next session 2026-03-03", as the service words it. */
export function MarketClock({ calendar }: { calendar: MarketCalendar }) {
  const open = calendar.open_now === true;
  return (
    <span className="mkt">
      US market{' '}
      {open ? <b className="open">OPEN until {String(calendar.close ?? '')}</b> : <b className="closed">CLOSED</b>}
      {!open && ` · next session ${String(calendar.next_trading_day ?? '')}`}
    </span>
  );
}
