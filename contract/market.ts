// Market data shared by the frame and the research pages.
import * as v from 'valibot';
import { blank, flag, listOf, maybeFigure, maybeText, noneText } from './fields';

// ---------------------------------------------------------------------------
// Market data: index quotes and the session calendar.

/** Every field may be missing: a quote without a price is left out of the strip and shows "...". */
export const IndexQuote = v.object({
  price: maybeFigure,
  /** Today's change in percent units: 0.53 means 0.53 %. */
  change_pct: maybeFigure,
  error: maybeText,
});
export type IndexQuote = v.InferOutput<typeof IndexQuote>;

export const IndexQuotes = v.record(v.string(), IndexQuote);
export type IndexQuotes = v.InferOutput<typeof IndexQuotes>;

export const MarketHoliday = v.object({ date: blank, name: blank });
export type MarketHoliday = v.InferOutput<typeof MarketHoliday>;

export const MarketCalendar = v.object({
  /** Open or closed is what the clock says: it cannot say either without this. */
  open_now: v.boolean(),
  trading_day: flag,
  /** Null or empty when today is no holiday. */
  holiday: noneText,
  /** Closing time of day, US Eastern, shown as sent. */
  close: blank,
  early_close: flag,
  next_trading_day: blank,
  upcoming_holidays: listOf(MarketHoliday),
});
export type MarketCalendar = v.InferOutput<typeof MarketCalendar>;
