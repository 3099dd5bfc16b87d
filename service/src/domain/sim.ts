// The Sim Lab: a made-up market invented from a market number, traded by one of the strategy
// families with the one backtest engine. Nothing here reaches a broker.
import type { SimChart, SimChartRequest, SimChartRow, SimRequest, SimRun, SimStock, SimTrade } from '../../../contract';
import { HttpError } from '../errors';
import { backtestMetrics, marketRising, runRule } from './backtest';
import { weekdays } from './calendar';
import { Series } from './indicators';
import { LISTED } from './listings';
import type { Bar } from './market';
import { gaussian, seededRandom } from './random';
import { round2, TRADING_DAYS } from './stats';
import { strategyRule, withDefaults } from './strategies';

/** Bars before the run so the long averages are ready on its first day. */
const WARMUP = 220;
/** A run returns at most this many of its latest trades. */
export const SIM_TRADES_SHOWN = 250;

interface Personality {
  name: string;
  description: string;
  /** Daily drift, own volatility and sensitivity to the market. */
  drift: number;
  vol: number;
  beta: number;
  /** Pull back toward the starting price (choppy stocks). */
  revert?: number;
  /** Drift turns to its opposite halfway (boom and bust). */
  turns?: boolean;
}

const PERSONALITIES: Personality[] = [
  { name: 'steady climber', description: 'Grows quietly year after year with small daily moves.', drift: 0.0006, vol: 0.009, beta: 0.8 },
  { name: 'rollercoaster', description: 'Swings hard both ways; big weeks up and big weeks down.', drift: 0.0003, vol: 0.03, beta: 1.4 },
  { name: 'slow fader', description: 'A fading business whose price drifts lower over time.', drift: -0.0005, vol: 0.014, beta: 0.9 },
  { name: 'sleepy', description: 'Hardly moves; a utility-like stock that rarely surprises.', drift: 0.0001, vol: 0.006, beta: 0.4 },
  { name: 'rocket', description: 'A fast grower that doubles and doubles again, with scary drops on the way.', drift: 0.0013, vol: 0.026, beta: 1.3 },
  { name: 'choppy range', description: 'Goes up and down inside the same price range for years.', drift: 0, vol: 0.017, beta: 0.7, revert: 0.02 },
  { name: 'boom and bust', description: 'A hot story that runs up for a while and then unwinds.', drift: 0.0014, vol: 0.022, beta: 1.1, turns: true },
  { name: 'market follower', description: 'Moves with the market and adds little of its own.', drift: 0.0001, vol: 0.006, beta: 1.2 },
];

const NAME_PARTS = {
  first: ['Alder', 'Brisk', 'Cobalt', 'Drift', 'Ember', 'Fable', 'Granite', 'Harbor', 'Ion', 'Juniper', 'Kestrel', 'Lumen', 'Meridian', 'Nimbus', 'Orchid', 'Pylon', 'Quarry', 'Rivet', 'Saffron', 'Tundra', 'Umber', 'Vesper', 'Willow', 'Xylo', 'Yarrow', 'Zephyr'],
  second: ['Foods', 'Robotics', 'Energy', 'Health', 'Logistics', 'Software', 'Materials', 'Retail', 'Finance', 'Motors', 'Media', 'Water', 'Bio', 'Networks'],
  third: ['Corp', 'Inc', 'Holdings', 'Group', 'Labs', 'Co'],
};

export interface SimStockData {
  symbol: string;
  name: string;
  personality: Personality;
  bars: Bar[];
}

export interface SimMarket {
  stocks: SimStockData[];
  /** The equal-weight index of every stock: its daily return and level. */
  indexReturn: number[];
  indexLevel: number[];
  start: number;
  end: number;
}

/** The same market number, stock count and length always make the same market. */
export function makeMarket(seed: number, nStocks: number, years: number, nowMs: number): SimMarket {
  const random = seededRandom(`sim:${seed}`);
  const pick = <T>(xs: readonly T[]) => xs[Math.floor(random() * xs.length)]!;
  const count = years * TRADING_DAYS + WARMUP;
  const days = weekdays(count, nowMs);
  const market = days.map(() => 0.0003 + gaussian(random) * 0.009);

  const used = new Set<string>();
  const stocks: SimStockData[] = [];
  for (let k = 0; k < nStocks; k++) {
    let symbol = '';
    // A made-up stock never takes a listed ticker, so none of its figures can pass for a real stock's.
    while (symbol === '' || used.has(symbol) || LISTED.has(symbol)) {
      const letters = 3 + Math.floor(random() * 2);
      symbol = Array.from({ length: letters }, () => String.fromCharCode(65 + Math.floor(random() * 26))).join('');
    }
    used.add(symbol);
    const personality = PERSONALITIES[k % PERSONALITIES.length]!;
    const name = `${pick(NAME_PARTS.first)} ${pick(NAME_PARTS.second)} ${pick(NAME_PARTS.third)}`;
    const start = 15 + random() * 250;
    const volume = 3e5 + random() * 2e7;
    let close = start;
    const bars = days.map((t, i) => {
      const drift = personality.turns && i > count * 0.6 ? -personality.drift * 1.5 : personality.drift;
      const pull = personality.revert ? personality.revert * Math.log(start / close) : 0;
      const move = drift + pull + personality.beta * market[i]! + gaussian(random) * personality.vol;
      const open = close * (1 + gaussian(random) * personality.vol * 0.25);
      close = Math.max(1, close * (1 + move));
      const high = Math.max(open, close) * (1 + random() * personality.vol * 0.8);
      const low = Math.min(open, close) * (1 - random() * personality.vol * 0.8);
      return { t, o: round2(open), h: round2(high), l: round2(low), c: round2(close), v: Math.round(volume * (0.5 + random())) };
    });
    stocks.push({ symbol, name, personality, bars });
  }
  // Shuffle the order shown so the personalities do not repeat in a visible pattern.
  for (let i = stocks.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [stocks[i], stocks[j]] = [stocks[j]!, stocks[i]!];
  }

  const indexReturn = days.map((_, i) => (i === 0 ? 0 : stocks.reduce((a, s) => a + s.bars[i]!.c / s.bars[i - 1]!.c - 1, 0) / stocks.length));
  const indexLevel: number[] = [];
  indexReturn.forEach((r, i) => indexLevel.push(i === 0 ? 1 : indexLevel[i - 1]! * (1 + r)));
  return { stocks, indexReturn, indexLevel, start: WARMUP, end: count };
}

const REASON_WORDS: Record<string, string> = { target: 'profit targets', stop: 'stop losses', signal: 'exit rules', time: 'time limits' };

function review(run: { total: number; market: number; trades: SimTrade[]; stocks: SimStock[]; depth: number; days: number }, body: SimRequest): string[] {
  const pct = (x: number) => `${x >= 0 ? '+' : ''}${(x * 100).toFixed(1)}%`;
  const lines = [
    run.total >= run.market
      ? `The bot made ${pct(run.total)} and beat owning every fake stock (${pct(run.market)}).`
      : `The bot made ${pct(run.total)} and trailed owning every fake stock (${pct(run.market)}).`,
  ];
  if (run.trades.length === 0) {
    lines.push('It never found a trade it liked in this market.');
  } else {
    const wins = run.trades.filter((t) => t.pnl > 0).length;
    lines.push(`It closed ${run.trades.length} trades and won ${Math.round((wins / run.trades.length) * 100)}% of them.`);
    const reasons: Record<string, number> = {};
    for (const t of run.trades) reasons[t.reason] = (reasons[t.reason] ?? 0) + 1;
    const [top] = Object.entries(reasons).sort((a, b) => b[1] - a[1]);
    if (top) lines.push(`Most of its sales came from ${REASON_WORDS[top[0]] ?? top[0]} (${top[1]}).`);
  }
  const ranked = [...run.stocks].sort((a, b) => b.bot_pnl - a.bot_pnl);
  const best = ranked[0];
  const worst = ranked[ranked.length - 1];
  if (best && best.bot_pnl > 0) lines.push(`Its best stock was ${best.symbol} (${best.personality}), where it made $${Math.round(best.bot_pnl).toLocaleString('en-US')}.`);
  if (worst && worst.bot_pnl < 0) lines.push(`Its worst was ${worst.symbol} (${worst.personality}), where it lost $${Math.round(-worst.bot_pnl).toLocaleString('en-US')}.`);
  if (run.depth < 0) lines.push(`The worst drop took ${(-run.depth * 100).toFixed(1)}% off the account and lasted ${run.days} trading days.`);
  lines.push(body.park_idle ? 'Cash it was not using sat in the market index fund.' : 'Cash it was not using earned nothing.');
  if (body.market_filter) lines.push('The market filter kept it from buying while the market was falling.');
  return lines;
}

export function simulate(body: SimRequest, nowMs: number): SimRun {
  const rule = strategyRule(body.strategy);
  if (!rule?.daily) throw new HttpError(422, `Unknown strategy: ${body.strategy}`);
  const m = makeMarket(body.seed, body.n_stocks, body.years, nowMs);
  const letRun = body.style === 'let_run';
  const run = runRule(rule, withDefaults(rule, {}), Object.fromEntries(m.stocks.map((s) => [s.symbol, new Series(s.bars)])), {
    capital: body.capital,
    costBps: 1,
    slippageBps: 5,
    riskPct: body.risk_pct,
    stopAtr: letRun ? 3 : 2,
    targetAtr: letRun ? null : 2,
    trailing: letRun,
    start: m.start,
    end: m.end,
    idleReturn: body.park_idle ? m.indexReturn : undefined,
    buyAllowed: body.market_filter ? marketRising(m.indexLevel) : undefined,
  });

  const marketCurve = run.dates.map((t, k) => ({ t, equity: round2((body.capital * m.indexLevel[m.start + k]!) / m.indexLevel[m.start]!) }));
  const metrics = backtestMetrics({ equity: run.equity, trades: run.trades, costs: run.costs, exposurePct: run.exposurePct, trials: 1, benchmark: marketCurve.map((p) => p.equity) });
  const trades: SimTrade[] = run.trades.map(({ bars: _bars, ...t }) => t);
  const stocks: SimStock[] = m.stocks.map((s) => {
    const own = trades.filter((t) => t.symbol === s.symbol);
    const open = run.open.find((p) => p.symbol === s.symbol);
    return {
      symbol: s.symbol,
      name: s.name,
      personality: s.personality.name,
      description: s.personality.description,
      stock_return: Math.round((s.bars[m.end - 1]!.c / s.bars[m.start]!.c - 1) * 10000) / 10000,
      trades: own.length + (open ? 1 : 0),
      open: open !== undefined,
      wins: own.filter((t) => t.pnl > 0).length,
      bot_pnl: round2(own.reduce((a, t) => a + t.pnl, 0) + (open?.pnl ?? 0)),
    };
  });
  const marketReturn = Math.round((marketCurve[marketCurve.length - 1]!.equity / body.capital - 1) * 10000) / 10000;
  return {
    seed: body.seed,
    capital: body.capital,
    metrics,
    market_return: marketReturn,
    trade_count: trades.length,
    window: { start: run.dates[0] ?? '', end: run.dates[run.dates.length - 1] ?? '' },
    review: review({ total: metrics.total_return, market: marketReturn, trades, stocks, depth: metrics.max_drawdown, days: metrics.max_drawdown_days }, body),
    equity_curve: run.dates.map((t, k) => ({ t, equity: run.equity[k]! })),
    market_curve: marketCurve,
    stocks,
    trades: trades.slice(-SIM_TRADES_SHOWN),
  };
}

export function simChart(body: SimChartRequest, nowMs: number): SimChart {
  const m = makeMarket(body.seed, body.n_stocks, body.years, nowMs);
  const stock = m.stocks.find((s) => s.symbol === body.symbol);
  if (!stock) throw new HttpError(404, 'No such stock in this market.');
  const s = new Series(stock.bars);
  const [s20, s50, s200] = [s.sma(20), s.sma(50), s.sma(200)];
  const { upper, lower } = s.bollinger();
  const line = (x: number | null | undefined) => (x == null ? null : round2(x));
  const rows: SimChartRow[] = stock.bars.map((b, i) => ({
    ...b,
    sma20: line(s20[i]),
    sma50: line(s50[i]),
    sma200: line(s200[i]),
    bbu: line(upper[i]),
    bbl: line(lower[i]),
  }));
  return { rows: rows.slice(m.start) };
}
