// The stocks the stand-in's market knows. It has no exchange feed, so this list is its whole
// market: a ticker not listed here has no bars, no quote, no analysis and no news anywhere, rather
// than a made-up history a person could take for a real one.

/** A fund's price level on the level day, its daily drift, own volatility, market beta and volume. */
export interface Character {
  level: number;
  drift: number;
  vol: number;
  beta: number;
  volume: number;
}

/** The index funds of the market strip and overview: SPY is the market itself. */
export const INDEX_FUNDS: Readonly<Record<string, Character>> = {
  SPY: { level: 521.4, drift: 0, vol: 0.001, beta: 1, volume: 6e7 },
  QQQ: { level: 447.9, drift: 0.0001, vol: 0.004, beta: 1.2, volume: 4e7 },
  DIA: { level: 391.2, drift: 0, vol: 0.002, beta: 0.9, volume: 3e6 },
  IWM: { level: 204.6, drift: -0.0001, vol: 0.005, beta: 1.15, volume: 2.5e7 },
};

/** Large US stocks: the screener's universe, and the stocks of the demo account and every page. */
export const LARGE_CAPS: readonly string[] = (
  'AAPL MSFT NVDA AMZN GOOGL META TSLA BRK.B JPM V UNH XOM LLY JNJ WMT MA PG AVGO HD CVX MRK ABBV KO PEP COST ' +
  'ADBE CRM NFLX AMD TMO MCD CSCO ACN ABT LIN DHR WFC TXN NKE PM NEE ORCL DIS BMY UPS RTX HON QCOM INTC AMGN LOW ' +
  'IBM CAT GS SBUX BA GE MS BLK DE PLD MDT ISRG'
).split(' ');

/** Listed lately: the number of bars they have. */
export const RECENT_LISTINGS: Readonly<Record<string, number>> = { NEWCO: 180, IPOX: 300 };

/** Listed abroad: they have bars, but the quote feed serves US exchanges only. */
export const FOREIGN_LISTINGS: readonly string[] = ['VOD.L', 'SHOP.TO'];

/** Every ticker the market has data for. */
export const LISTED: ReadonlySet<string> = new Set([
  ...Object.keys(INDEX_FUNDS),
  ...LARGE_CAPS,
  ...Object.keys(RECENT_LISTINGS),
  ...FOREIGN_LISTINGS,
]);
