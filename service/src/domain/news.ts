// News: per-stock intelligence and the news check that can stop the bot's buys, world finance
// news by region, the market wire and the watchlists' headlines. Everything is made up from the
// ticker, the day and the hour, so the same question asked twice in an hour gets the same answer.
import type {
  IntelItem,
  IntelSource,
  NewsFeed,
  NewsFeedItem,
  NewsOutlet,
  NewsSignal,
  NewsSummary,
  StockIntel,
  WorldNews,
  WorldNewsItem,
} from '../../../contract';
import { HttpError } from '../errors';
import { own, type ServiceState } from '../state';
import { isoDate } from './calendar';
import { knownTicker } from './market';
import { gaussian, seededRandom } from './random';
import { clamp, round } from './stats';

const HOUR_MS = 3_600_000;


function pick<T>(random: () => number, list: readonly T[]): T {
  return list[Math.floor(random() * list.length)] as T;
}

/** Ages are counted back from the start of the current hour, so answers hold still within it. */
function publishedAt(now: number, minutesAgo: number): string {
  return new Date(Math.floor(now / HOUR_MS) * HOUR_MS - minutesAgo * 60_000).toISOString();
}

function summarise(scores: number[]): NewsSummary {
  const mean = scores.length > 0 ? scores.reduce((a, b) => a + b, 0) / scores.length : 0;
  return { count: scores.length, mean_score: round(mean, 3) };
}

/** The large caps the wire and the intelligence know by name. */
export const KNOWN_COMPANIES: Record<string, string> = {
  AAPL: 'Apple',
  MSFT: 'Microsoft',
  NVDA: 'Nvidia',
  AMZN: 'Amazon',
  GOOGL: 'Alphabet',
  META: 'Meta',
  TSLA: 'Tesla',
  JPM: 'JPMorgan',
  XOM: 'Exxon Mobil',
  UNH: 'UnitedHealth',
  V: 'Visa',
  AVGO: 'Broadcom',
  LLY: 'Eli Lilly',
  WMT: 'Walmart',
  KO: 'Coca-Cola',
  BA: 'Boeing',
};

// ---------------------------------------------------------------------------
// Per-stock intelligence.

interface EventKind {
  code: string;
  /** Typical tone of headlines of this kind. */
  tone: number;
  /** Headlines that can keep the bot from buying. */
  risk: boolean;
  headlines: readonly string[];
}

const EVENTS: readonly EventKind[] = [
  { code: 'earnings', tone: 0.2, risk: false, headlines: ['{name} beats quarterly estimates on strong demand', '{name} earnings preview: what analysts expect'] },
  { code: 'analyst_rating', tone: 0.25, risk: false, headlines: ['Analyst raises {ticker} price target', '{name} upgraded to buy at a major broker'] },
  { code: 'product_launch', tone: 0.3, risk: false, headlines: ['{name} unveils its next product line', '{name} expands into a new market'] },
  { code: 'guidance_cut', tone: -0.6, risk: true, headlines: ['{name} cuts full-year guidance', '{ticker} slides after lowering its outlook'] },
  { code: 'legal_regulatory', tone: -0.45, risk: true, headlines: ['Regulators open a probe into {name}', '{name} faces a class action over disclosures'] },
  { code: 'share_offering', tone: -0.3, risk: true, headlines: ['{name} announces a secondary share offering'] },
  { code: 'general', tone: 0, risk: false, headlines: ['What to watch in {ticker} this week', '{name} shares move with the wider market'] },
];

const INTEL_SOURCES: readonly { key: string; reliability: number; host: string }[] = [
  { key: 'google_news', reliability: 0.7, host: 'https://news.example.com/articles/' },
  { key: 'yahoo_finance', reliability: 0.8, host: 'https://finance.example.com/news/' },
];

const INTEL_WINDOW_MINUTES = 72 * 60;

function sentimentWord(score: number): string {
  if (score > 0.15) return 'positive';
  if (score < -0.15) return 'negative';
  return 'neutral';
}

interface ScoredItem {
  item: IntelItem;
  score: number;
  risk: boolean;
}

/** A ticker the market does not know has no news either: nothing is made up for it. */
function intelItems(ticker: string, now: number): ScoredItem[] {
  if (knownTicker(ticker) === null) return [];
  const day = isoDate(now);
  const random = seededRandom(`intel:${ticker}:${day}`);
  const name = KNOWN_COMPANIES[ticker] ?? ticker;
  const count = Math.floor(random() * 9) + (KNOWN_COMPANIES[ticker] ? 4 : 0);
  const scored: ScoredItem[] = [];
  for (let i = 0; i < count; i++) {
    const event = pick(random, EVENTS);
    const source = pick(random, INTEL_SOURCES);
    const score = clamp(event.tone + gaussian(random) * 0.2, -1, 1);
    const title = pick(random, event.headlines).replaceAll('{name}', name).replaceAll('{ticker}', ticker);
    const minutesAgo = Math.floor(random() * INTEL_WINDOW_MINUTES);
    const dated = random() > 0.1;
    const linked = random() > 0.15;
    scored.push({
      score,
      risk: event.risk,
      item: {
        title,
        url: linked ? `${source.host}${ticker.toLowerCase()}-${day}-${i}` : null,
        verified: random() > 0.2,
        source: source.key,
        event: event.code,
        sentiment: sentimentWord(score),
        relevance: round(0.4 + random() * 0.6, 2),
        reliability: source.reliability,
        published: dated ? publishedAt(now, minutesAgo) : null,
      },
    });
  }
  return scored;
}

export function stockIntel(ticker: string, now: number): StockIntel {
  const scored = intelItems(ticker, now);
  const items = scored.map((s) => s.item);
  const weights = scored.map((s) => s.item.relevance * s.item.reliability);
  const totalWeight = weights.reduce((a, b) => a + b, 0);
  const weighted = totalWeight > 0 ? scored.reduce((sum, s, i) => sum + s.score * (weights[i] ?? 0), 0) / totalWeight : null;
  const label = weighted === null ? 'no data' : sentimentWord(weighted);
  const sources: Record<string, IntelSource> = {};
  for (const source of INTEL_SOURCES) sources[source.key] = { ok: true, items: items.filter((it) => it.source === source.key).length };
  const byEvent: Record<string, number> = {};
  for (const item of items) byEvent[item.event] = (byEvent[item.event] ?? 0) + 1;
  return {
    ticker,
    counts: { news: items.length, social: 0 },
    sentiment: {
      label,
      weighted_score: weighted === null ? null : round(weighted, 3),
      positive: items.filter((it) => it.sentiment === 'positive').length,
      negative: items.filter((it) => it.sentiment === 'negative').length,
      neutral: items.filter((it) => it.sentiment === 'neutral').length,
      caveat: 'Tone is read from headlines by fixed rules, not from the articles; treat it as a hint.',
    },
    sources,
    by_event: byEvent,
    items,
    note: 'Last 72 hours; duplicates merged, stale and mis-dated items dropped.',
  };
}

/** Buys stop on clearly bad event-risk news that is both relevant and from a reliable source. */
export function newsSignal(ticker: string, now: number): NewsSignal {
  const risky = intelItems(ticker, now).filter((s) => s.risk);
  const blocking = risky.find((s) => s.item.sentiment === 'negative' && s.item.relevance >= 0.7 && s.item.reliability >= 0.7);
  return {
    blocks_buys: blocking !== undefined,
    reason: blocking ? `news:${blocking.item.event}` : null,
    event_risk_mentions: risky.length,
  };
}

// ---------------------------------------------------------------------------
// World finance news.

export const WORLD_REGIONS: Record<string, string> = {
  all: 'World',
  us: 'United States',
  europe: 'Europe',
  asia: 'Asia',
  emerging: 'Emerging markets',
};

interface Outlet {
  name: string;
  region: string;
  /** Outlets that do not answer today; the feed names them as unavailable. */
  down?: boolean;
}

const OUTLETS: readonly Outlet[] = [
  { name: 'Harbor Street Journal', region: 'us' },
  { name: 'Ledger Daily', region: 'us' },
  { name: 'Continental Finance', region: 'europe' },
  { name: 'Meridian Markets', region: 'europe' },
  { name: 'Tradewinds Asia', region: 'asia' },
  { name: 'Pacific Bourse Review', region: 'asia' },
  { name: 'Frontier Markets Post', region: 'emerging' },
  { name: 'Baltic Exchange Courier', region: 'europe', down: true },
];

const WORLD_STORIES: Record<string, readonly { title: string; summary: string; tone: number }[]> = {
  us: [
    { title: 'Treasury yields climb as traders trim rate-cut bets', summary: 'Bond markets priced fewer cuts after firmer jobs data.', tone: -0.2 },
    { title: 'Nvidia leads chipmakers higher on data-centre demand', summary: 'Semiconductor shares rallied for a third session.', tone: 0.45 },
    { title: 'Oil slips as US inventories build more than expected', summary: 'Crude fell after a larger-than-forecast stock build.', tone: -0.25 },
    { title: 'Bank earnings season opens with solid lending margins', summary: 'Large lenders reported steady net interest income.', tone: 0.3 },
    { title: 'Consumer confidence edges lower on price worries', summary: 'Households grew more cautious about the months ahead.', tone: -0.3 },
    { title: 'Small caps rebound as rate outlook steadies', summary: 'The Russell 2000 outpaced large caps on the day.', tone: 0.35 },
  ],
  europe: [
    { title: 'ECB holds rates and signals patience on cuts', summary: 'Policymakers kept borrowing costs unchanged.', tone: 0 },
    { title: 'European luxury stocks fall on weaker Asian demand', summary: 'Luxury groups led the regional index lower.', tone: -0.4 },
    { title: 'Euro firms against the dollar after inflation data', summary: 'Core prices rose faster than economists expected.', tone: 0.1 },
    { title: 'Gas prices ease as storage stays above seasonal norms', summary: 'Mild weather kept demand subdued.', tone: 0.25 },
    { title: 'UK lenders rally as mortgage approvals rise', summary: 'Housing data surprised to the upside.', tone: 0.35 },
  ],
  asia: [
    { title: 'Yen weakens past a key level as rate gap persists', summary: 'Officials repeated warnings against rapid moves.', tone: -0.15 },
    { title: 'Chip suppliers in Taiwan and Korea extend gains', summary: 'Export orders for memory chips rose again.', tone: 0.4 },
    { title: 'China property shares slide on new default worries', summary: 'Developers sold off after a missed coupon.', tone: -0.55 },
    { title: 'Nikkei closes at a record on export optimism', summary: 'A weaker yen lifted carmakers and electronics.', tone: 0.5 },
    { title: 'Oil importers in Asia lock in cheaper cargoes', summary: 'Refiners stocked up as prices eased.', tone: 0.1 },
  ],
  emerging: [
    { title: 'Emerging-market currencies steady as dollar pauses', summary: 'Investors returned to higher-yielding debt.', tone: 0.2 },
    { title: 'Brazil raises rates to cool stubborn inflation', summary: 'The central bank surprised with a larger hike.', tone: -0.2 },
    { title: 'India equities draw record foreign inflows', summary: 'Funds added exposure to banks and industrials.', tone: 0.45 },
    { title: 'Copper producers gain as supply disruptions mount', summary: 'Mine outages tightened an already lean market.', tone: 0.3 },
  ],
};

const PICTURE_HOST = 'https://img.newswire.example/';

function worldStories(now: number): (WorldNewsItem & { region: string })[] {
  const day = isoDate(now);
  const random = seededRandom(`world:${day}`);
  const stories: (WorldNewsItem & { region: string; minutesAgo: number })[] = [];
  for (const [region, list] of Object.entries(WORLD_STORIES)) {
    const outlets = OUTLETS.filter((o) => o.region === region && !o.down);
    list.forEach((story, i) => {
      const outlet = pick(random, outlets);
      const minutesAgo = Math.floor(random() * 36 * 60);
      const pictured = random() > 0.2;
      stories.push({
        region,
        minutesAgo,
        link: `https://newswire.example/${region}/${day}/${i + 1}`,
        image: pictured ? `${PICTURE_HOST}${region}-${day}-${i + 1}.jpg` : null,
        source: outlet.name,
        published: publishedAt(now, minutesAgo),
        title: story.title,
        summary: story.summary,
        score: round(clamp(story.tone + gaussian(random) * 0.08, -1, 1), 3),
      });
    });
  }
  stories.sort((a, b) => a.minutesAgo - b.minutesAgo);
  return stories.map(({ minutesAgo: _minutesAgo, ...story }) => story);
}

export function worldNews(now: number, region: string, q: string, limit: number): WorldNews {
  if (!Object.hasOwn(WORLD_REGIONS, region)) throw new HttpError(422, `Unknown region "${region}".`);
  const needle = q.trim().toLowerCase();
  const matched = worldStories(now)
    .filter((s) => region === 'all' || s.region === region)
    .filter((s) => needle === '' || `${s.title} ${s.summary} ${s.source}`.toLowerCase().includes(needle))
    .slice(0, limit);
  const outlets = OUTLETS.filter((o) => region === 'all' || o.region === region);
  const sources: NewsOutlet[] = outlets.map((o) => ({
    name: o.name,
    ok: !o.down,
    items: matched.filter((s) => s.source === o.name).length,
  }));
  return {
    items: matched.map(({ region: _region, ...story }) => story),
    summary: summarise(matched.map((s) => s.score)),
    sources,
    regions: WORLD_REGIONS,
    note: 'Headlines come from a development news source and may lag by up to an hour.',
  };
}

// ---------------------------------------------------------------------------
// The market wire and the watchlists' headlines.

const WIRE_MARKET = [
  { title: 'Stocks open mixed as investors weigh Fed comments', tone: 0 },
  { title: 'S&P 500 futures edge higher ahead of inflation data', tone: 0.2 },
  { title: 'Volatility index jumps as tech sells off', tone: -0.4 },
  { title: 'Dollar steadies; gold holds near recent highs', tone: 0.05 },
  { title: 'Breadth improves as cyclicals lead the rally', tone: 0.35 },
] as const;

const WIRE_STOCK = [
  { title: '{name} shares rise after an upbeat investor day', tone: 0.4 },
  { title: '{name} slips as a rival cuts prices', tone: -0.3 },
  { title: 'Options traders pile into {ticker} calls', tone: 0.2 },
  { title: '{name} draws scrutiny over supply-chain delays', tone: -0.35 },
  { title: '{ticker} holds steady ahead of earnings', tone: 0 },
] as const;

/** A ticker the market does not know has no headlines: nothing is made up for it. */
function stockHeadlines(ticker: string, now: number, count: number): { item: NewsFeedItem; minutesAgo: number }[] {
  if (knownTicker(ticker) === null) return [];
  const random = seededRandom(`wire:${ticker}:${isoDate(now)}`);
  const name = KNOWN_COMPANIES[ticker] ?? ticker;
  return Array.from({ length: count }, () => {
    const story = pick(random, WIRE_STOCK);
    const minutesAgo = Math.floor(random() * 24 * 60);
    return {
      minutesAgo,
      item: {
        title: story.title.replaceAll('{name}', name).replaceAll('{ticker}', ticker),
        source: pick(random, ['Ledger Daily', 'Harbor Street Journal', 'Market Pulse']),
        published: publishedAt(now, minutesAgo),
        score: round(clamp(story.tone + gaussian(random) * 0.1, -1, 1), 3),
        symbol: ticker,
      },
    };
  });
}

function feedOf(entries: { item: NewsFeedItem; minutesAgo: number }[], note: string): NewsFeed {
  const items = [...entries].sort((a, b) => a.minutesAgo - b.minutesAgo).map((e) => e.item);
  return { items, summary: summarise(items.map((i) => i.score)), note };
}

export function marketWire(now: number): NewsFeed {
  const random = seededRandom(`wire:market:${isoDate(now)}`);
  const entries: { item: NewsFeedItem; minutesAgo: number }[] = WIRE_MARKET.map((story) => {
    const minutesAgo = Math.floor(random() * 12 * 60);
    return {
      minutesAgo,
      item: { title: story.title, source: 'Market Pulse', published: publishedAt(now, minutesAgo), score: round(story.tone, 3), symbol: 'MARKET' },
    };
  });
  for (const ticker of ['AAPL', 'NVDA', 'JPM', 'XOM', 'TSLA']) entries.push(...stockHeadlines(ticker, now, 1));
  return feedOf(entries, 'Delayed headlines from a development news source.');
}

export function watchlistFeed(now: number, symbols: readonly string[]): NewsFeed {
  if (symbols.length === 0) return { items: [], summary: { count: 0, mean_score: 0 }, note: 'No stocks on your watchlists yet.' };
  return feedOf(
    symbols.flatMap((s) => stockHeadlines(s, now, 2)),
    `Headlines for ${symbols.length} watched ${symbols.length === 1 ? 'stock' : 'stocks'}.`,
  );
}

/**
 * The symbols on a user's watchlists, in first-seen order. The watchlists live in the research
 * slice (per user id, each list with its `symbols`); a slice without them means none are watched.
 */
export function watchedSymbols(state: ServiceState, userId: string): string[] {
  const seen = new Set<string>();
  for (const list of own(state.research.watchlists, userId) ?? []) {
    for (const symbol of list.symbols) seen.add(symbol.toUpperCase());
  }
  return [...seen];
}
