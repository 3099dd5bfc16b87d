// Research: stock analysis, watchlists and quotes, the strategy lab, the Sim Lab, news and
// per-stock intelligence, the market overview and the screener.

// ---------------------------------------------------------------------------
// Check a stock.

// ---------------------------------------------------------------------------
// My stocks.

// ---------------------------------------------------------------------------
// Test a strategy.

// ---------------------------------------------------------------------------
// Sim Lab.

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

/** Count and overall tone of a list of headlines. */
export interface NewsSummary {
  count: number;
  /** Tone from negative to positive. */
  mean_score: number;
}

export interface WorldNewsItem {
  /** The article's address; also the story's identity in the list. */
  link: string;
  /** Picture address, when the story has one. */
  image: string | null;
  source: string;
  published?: string;
  title: string;
  summary: string;
  /** Tone score, negative to positive. */
  score: number;
}

export interface NewsOutlet {
  name: string;
  /** The outlet answered. */
  ok: boolean;
  items: number;
}

export interface WorldNews {
  items: WorldNewsItem[];
  summary: NewsSummary;
  sources: NewsOutlet[];
  /** Region key to label, in display order. */
  regions?: Record<string, string>;
  note?: string;
}

export type NewsFeedScope = 'market' | 'mine';

export interface NewsFeedItem {
  title: string;
  source: string;
  published?: string;
  score: number;
  /** The ticker the headline is about, or "MARKET". */
  symbol: string;
}

export interface NewsFeed {
  items: NewsFeedItem[];
  summary: NewsSummary;
  note?: string;
}

export interface IntelSource {
  ok: boolean;
  items?: number;
  error?: string;
}

export interface IntelItem {
  title: string;
  url?: string | null;
  verified: boolean;
  source: string;
  /** Event code, such as "earnings" or "guidance_cut". */
  event: string;
  /** "positive", "negative" or another word. */
  sentiment: string;
  /** Fractions 0..1. */
  relevance: number;
  reliability: number;
  published: string | null;
}

export interface StockIntel {
  ticker: string;
  counts: { news: number; social: number };
  sentiment: {
    label: string;
    weighted_score: number | null;
    positive: number;
    negative: number;
    neutral: number;
    caveat: string;
  };
  /** Source key to its state. */
  sources: Record<string, IntelSource>;
  /** Event code to the number of items of that type. */
  by_event: Record<string, number>;
  items: IntelItem[];
  note?: string;
}

/** The bot's news check for one ticker. */
export interface NewsSignal {
  blocks_buys: boolean;
  /** A code with the prefix "news:", or null. */
  reason: string | null;
  event_risk_mentions: number;
}

// ---------------------------------------------------------------------------
// Market overview and screener.

export type HistoryRange = '1mo' | '6mo' | '1y';

export interface HistoryBar {
  /** Date text, yyyy-mm-dd. */
  t: string;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
}

export interface PriceHistory {
  symbol: string;
  bars: HistoryBar[];
}

/** Preset key to its description, in display order. */
export type ScreenerPresets = Record<string, string>;

export interface ScreenerRow {
  symbol: string;
  price: number;
  /** Percent units, rounded by the service. */
  return_1m_pct: number;
  return_6m_pct: number;
  rsi14: number;
  volatility_ann_pct: number;
  dist_52w_high_pct: number;
}

export interface ScreenerAnswer {
  results: ScreenerRow[];
  note: string;
}

export {};
