import { useMemo, useState } from 'react';
import type { HistoryBar, IndexRange, IndexQuote, IndexQuotes, MarketCalendar } from '../../contract';
import { loadIndexQuotes, loadMarketCalendar } from '../core/api';
import { SeriesChart, type ChartSeries } from '../core/charts';
import { fmtNum, fmtSignedPct, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';
import { useLoad, type Loading } from '../core/useLoad';
import { loadPriceHistory } from './api';
import { ScreenerPanel } from './ScreenerPanel';

/** The index funds of the market overview, in order. */
export const MARKET_INDEXES: readonly { symbol: string; label: string }[] = [
  { symbol: 'SPY', label: 'S&P 500' },
  { symbol: 'QQQ', label: 'Nasdaq 100' },
  { symbol: 'DIA', label: 'Dow Jones' },
  { symbol: 'IWM', label: 'Russell 2000' },
];

const RANGES: readonly IndexRange[] = ['1mo', '6mo', '1y'];
const ZERO_LINE = [0];

type Histories = Record<string, HistoryBar[]>;

const NO_QUOTES: IndexQuotes = {};
const NO_HISTORIES: Histories = {};

function indexTile(symbol: string, label: string, quote: IndexQuote | undefined) {
  const price = quote?.price;
  const change = quote?.change_pct;
  return (
    <KpiTile
      key={symbol}
      label={`${label} · ${symbol}`}
      value={price === undefined ? '...' : `$${fmtNum(price, 2)}`}
      sub={change === undefined ? '' : <span className={signClass(change)}>{fmtSignedPct(change / 100, 2)} today</span>}
    />
  );
}

function sessionTile(calendar: MarketCalendar | null) {
  if (!calendar) return <KpiTile label="Session" value="..." sub="" />;
  let sub: string;
  if (calendar.holiday) sub = `Holiday: ${calendar.holiday}`;
  else if (calendar.trading_day) sub = `closes ${calendar.close} ET${calendar.early_close ? ' (early)' : ''}`;
  else sub = `next: ${calendar.next_trading_day}`;
  return calendar.open_now ? <KpiTile label="Session" value="Open" cls="up" sub={sub} /> : <KpiTile label="Session" value="Closed" sub={sub} />;
}

/** Each index with two bars or more, as its change since the first bar. */
export function rebasedSeries(histories: Histories): ChartSeries[] {
  const series: ChartSeries[] = [];
  for (const { symbol, label } of MARKET_INDEXES) {
    const bars = histories[symbol] ?? [];
    const base = bars[0]?.c;
    if (bars.length < 2 || base === undefined || !Number.isFinite(base) || base === 0) continue;
    series.push({ name: `${label} (${symbol})`, points: bars.map((b) => ({ t: b.t, v: b.c / base - 1 })) });
  }
  return series;
}

/**
 * One pass per range, one index after another, drawn as it goes; an index that fails is left out.
 * A newer range, or leaving the page, stops a pass from touching the chart; its remaining requests
 * still go out.
 */
async function loadHistories(range: IndexRange, { show }: Loading<Histories>): Promise<Histories> {
  const gathered: Histories = {};
  for (const { symbol } of MARKET_INDEXES) {
    try {
      gathered[symbol] = (await loadPriceHistory(symbol, range)).bars;
    } catch {
      // Left out of this pass's chart.
    }
    show({ ...gathered });
  }
  return gathered;
}

/** The day's picture: index funds, the session, their rebased performance, holidays and the screener. */
export function MarketPage({ open }: { open: (symbol: string) => void }) {
  const [range, setRange] = useState<IndexRange>('6mo');
  const quotes = useLoad(loadIndexQuotes).value ?? NO_QUOTES;
  const calendar = useLoad(loadMarketCalendar).value ?? null;
  const histories = useLoad((loading: Loading<Histories>) => loadHistories(range, loading), { key: range }).value ?? NO_HISTORIES;

  const series = useMemo(() => rebasedSeries(histories), [histories]);
  const holidays = calendar?.upcoming_holidays ?? [];

  return (
    <div className="stack">
      <div className="kpis">
        {MARKET_INDEXES.map(({ symbol, label }) => indexTile(symbol, label, quotes[symbol]))}
        {sessionTile(calendar)}
      </div>

      <div className="card">
        <div className="row between wrap">
          <h2>Index performance</h2>
          <div className="seg" role="group" aria-label="Period">
            {RANGES.map((r) => (
              <button key={r} type="button" className={r === range ? 'on' : undefined} aria-pressed={r === range} onClick={() => setRange(r)}>
                {r}
              </button>
            ))}
          </div>
        </div>
        <SeriesChart series={series} height={300} percent bands={ZERO_LINE} />
        <p className="fine">
          Index ETFs, rebased to 0% at the start of the period. Prices are delayed and come from a development data source.
        </p>
      </div>

      {holidays.length > 0 && (
        <div className="card tight">
          <h2>Upcoming market holidays</h2>
          <div className="row wrap">
            {holidays.map((h, i) => (
              <span key={`${h.date}#${i}`} className="chip">
                {h.date} · {h.name}
              </span>
            ))}
          </div>
        </div>
      )}

      <div className="card">
        <h2>
          Screener <span className="fine">63 large US stocks; click a row to open it in the Quantitative Engine</span>
        </h2>
        <ScreenerPanel open={open} />
      </div>
    </div>
  );
}
