// Market data shared by the frame and the research pages.

// ---------------------------------------------------------------------------
// Market data: index quotes and the session calendar.

export interface IndexQuote {
  price?: number;
  /** Today's change in percent units: 0.53 means 0.53 %. */
  change_pct?: number;
  error?: string;
}

export type IndexQuotes = Record<string, IndexQuote>;

export interface MarketHoliday {
  date: string;
  name: string;
}

export interface MarketCalendar {
  open_now: boolean;
  trading_day: boolean;
  holiday?: string | null;
  /** Closing time of day, US Eastern, shown as sent. */
  close: string;
  early_close: boolean;
  next_trading_day: string;
  upcoming_holidays: MarketHoliday[];
}
