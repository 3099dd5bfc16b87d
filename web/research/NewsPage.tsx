import { useState, type FormEvent } from 'react';
import type { NewsSignal, StockIntel } from '../../contract';
import { asSent, fmtNum, fmtPct } from '../core/format';
import { KpiTile } from '../core/KpiTile';
import { ErrorBox } from '../core/NoticeBox';
import { Tabs, type TabItem } from '../core/Tabs';
import { useLoad, type Loading } from '../core/useLoad';
import { loadNewsSignal, loadStockIntel } from './api';
import { HeadlinesTabs } from './HeadlinesTabs';
import { codeInWords, headlineAge, reasonInWords, sourceLabel } from './newsFormat';
import { OutsideLink } from './OutsideLink';

type NewsTab = 'symbol' | 'feeds';

/** One ticker's record and the bot's news check on it (null until it arrives, or when it failed). */
interface Collected {
  intel: StockIntel;
  signal: NewsSignal | null;
}

const TABS: readonly TabItem<NewsTab>[] = [
  { key: 'symbol', label: 'By stock' },
  { key: 'feeds', label: 'Headlines and world markets' },
];

const TONE_CLASS: Record<string, string> = { positive: 'up', negative: 'down' };

function toneOf(word: string): string {
  return Object.hasOwn(TONE_CLASS, word) ? (TONE_CLASS[word] ?? '') : '';
}

function signalTile(signal: NewsSignal | null) {
  if (!signal) return <KpiTile label="Bot's news check" value="n/a" sub="" />;
  const sub = signal.reason ? reasonInWords(signal.reason) : `${asSent(signal.event_risk_mentions)} event-risk mentions`;
  return signal.blocks_buys ? (
    <KpiTile label="Bot's news check" value="Blocking buys" cls="down" sub={sub} />
  ) : (
    <KpiTile label="Bot's news check" value="Not blocking" sub={sub} />
  );
}

function IntelResult({ intel, signal }: { intel: StockIntel; signal: NewsSignal | null }) {
  const { sentiment, counts } = intel;
  const sources = Object.entries(intel.sources);
  const foot = [intel.note, sentiment.caveat].filter((part) => part).join(' ');
  return (
    <>
      <div className="kpis">
        <KpiTile
          label="Weighted tone"
          value={fmtNum(sentiment.weighted_score, 2)}
          cls={toneOf(sentiment.label)}
          sub={sentiment.label}
        />
        <KpiTile label="Items" value={intel.items.length} sub={`${asSent(counts.news)} news · ${asSent(counts.social)} social`} />
        <KpiTile
          label="Positive / negative"
          value={`${asSent(sentiment.positive)} / ${asSent(sentiment.negative)}`}
          sub={`${asSent(sentiment.neutral)} neutral`}
        />
        {signalTile(signal)}
      </div>

      <div className="card tight">
        <div className="row wrap intel-sources">
          <h3>Sources</h3>
          {sources.map(([key, source]) =>
            source.ok ? (
              <span key={key} className="chip ok">
                {sourceLabel(key)}: {source.items} items
              </span>
            ) : (
              <span key={key} className="chip live">
                {sourceLabel(key)}: failed ({source.error})
              </span>
            ),
          )}
          {!Object.hasOwn(intel.sources, 'x') && (
            <span className="chip">X: not configured (needs an X API bearer token, set by an administrator)</span>
          )}
          <h3 className="intel-events">Events</h3>
          {Object.entries(intel.by_event).map(([code, n]) => (
            <span key={code} className="chip">
              {codeInWords(code)} {n}
            </span>
          ))}
        </div>
      </div>

      <div className="card">
        {intel.items.length === 0 ? (
          <p className="muted">Nothing in the last 72 hours.</p>
        ) : (
          <div className="scroll">
            <table className="dense names">
              <thead>
                <tr>
                  <th scope="col">Headline</th>
                  <th scope="col">Source</th>
                  <th scope="col">Event</th>
                  <th scope="col">Tone</th>
                  <th scope="col" className="num">Relevance</th>
                  <th scope="col" className="num">Reliability</th>
                  <th scope="col">When</th>
                </tr>
              </thead>
              <tbody>
                {intel.items.map((item, i) => (
                  <tr key={i}>
                    <td>
                      {item.url ? <OutsideLink href={item.url}>{item.title}</OutsideLink> : item.title}
                      {!item.verified && <span className="chip warnc">unverified</span>}
                    </td>
                    <td className="muted">{item.source}</td>
                    <td>{codeInWords(item.event)}</td>
                    <td className={toneOf(item.sentiment) || 'muted'}>{item.sentiment}</td>
                    <td className="num">{fmtPct(item.relevance, 0)}</td>
                    <td className="num">{fmtPct(item.reliability, 0)}</td>
                    <td className="muted">{headlineAge(item.published)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        {foot && <p className="fine">{foot}</p>}
      </div>
    </>
  );
}

/** Intelligence on one stock with the bot's news check, and the headline views. */
export function NewsPage({ open }: { open: (symbol: string) => void }) {
  const [tab, setTab] = useState<NewsTab>('symbol');
  const [ticker, setTicker] = useState('');
  // The ticker collected last; nothing is asked before the first.
  const [asked, setAsked] = useState('');
  const collected = useLoad(
    async ({ show }: Loading<Collected>) => {
      const intel = await loadStockIntel(asked);
      // The check shown must be this record's, never the previous ticker's.
      if (!show({ intel, signal: null })) return { intel, signal: null };
      return { intel, signal: await loadNewsSignal(asked).catch(() => null) };
    },
    { key: asked, when: asked !== '' },
  );
  const { busy, state } = collected;
  const shown = state.status === 'read' ? state.value : null;

  const collect = (event: FormEvent) => {
    event.preventDefault();
    const symbol = ticker.trim().toUpperCase();
    if (symbol === '' || busy) return;
    if (symbol === asked) collected.reload().catch(() => undefined);
    else setAsked(symbol);
  };

  return (
    <div className="stack">
      <Tabs tabs={TABS} current={tab} onSelect={setTab} />

      {tab === 'symbol' ? (
        <>
          <div className="alert info">
            Headlines are classified by rules: event type, tone, relevance to the ticker, and a fixed reliability weight
            per source. Duplicates are merged and stale or mis-dated items dropped. <b>News never triggers a trade by itself</b>
            : the only thing it can do is stop the bot from buying into clearly bad news.
          </div>
          <form className="row wrap" onSubmit={collect}>
            <input
              className="ticker-field"
              aria-label="Ticker"
              placeholder="Stock ticker, e.g. NVDA"
              maxLength={8}
              value={ticker}
              onChange={(e) => setTicker(e.target.value)}
            />
            <button type="submit" className="btn primary" disabled={busy}>
              {busy ? 'Collecting...' : 'Collect intelligence'}
            </button>
            {shown && (
              <button type="button" className="btn" onClick={() => open(shown.intel.ticker)}>
                Open {shown.intel.ticker} in the engine
              </button>
            )}
          </form>
          {/* A new collection takes the last failure's sentence away at once. */}
          {state.status === 'failed' && !busy && <ErrorBox text={state.message} />}
          {shown && <IntelResult intel={shown.intel} signal={shown.signal} />}
        </>
      ) : (
        <HeadlinesTabs open={open} />
      )}
    </div>
  );
}
