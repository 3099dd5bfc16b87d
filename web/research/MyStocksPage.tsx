import { useState, type FormEvent } from 'react';
import type { Quote, Quotes, Watchlist } from '../../contract';
import { errorMessage } from '../core/api';
import { fmtNum } from '../core/format';
import type { Notice } from '../core/notice';
import { NoticeBox } from '../core/NoticeBox';
import { useLoad, type Loading } from '../core/useLoad';
import { createWatchlist, deleteWatchlist, loadQuotes, loadWatchlists } from './api';

const POLL_MS = 30_000;
/** The most tickers one quote request asks for. */
export const QUOTED_TICKERS = 25;

/** The distinct tickers of all lists in order of first appearance, up to the quote request's limit. */
export function quotedTickers(lists: readonly Watchlist[]): string[] {
  return [...new Set(lists.flatMap((list) => list.symbols))].slice(0, QUOTED_TICKERS);
}

/** The typed tickers, cut at every run of blanks and commas, as typed. */
export function typedTickers(text: string): string[] {
  return text.split(/[\s,]+/).filter((piece) => piece !== '');
}

function priceText(q: Quote | undefined): string {
  if (q?.price) return `$${fmtNum(q.price, 2)}`;
  return q?.error ? '—' : '…';
}

interface Shown {
  lists: Watchlist[];
  quotes: Quotes;
}

const NO_QUOTES: Quotes = {};

/** The lists, drawn at once with the quotes on screen, then the quotes of their tickers. */
async function loadListsAndQuotes({ earlier, show }: Loading<Shown>): Promise<Shown> {
  const lists = await loadWatchlists();
  const shown = { lists, quotes: earlier?.quotes ?? NO_QUOTES };
  const tickers = quotedTickers(lists);
  if (tickers.length === 0 || !show(shown)) return shown;
  return { lists, quotes: await loadQuotes(tickers) };
}

function QuoteRow({ ticker, q, open }: { ticker: string; q: Quote | undefined; open: (symbol: string) => void }) {
  const change = q?.change_pct;
  return (
    <tr
      className="click"
      tabIndex={0}
      onClick={() => open(ticker)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') open(ticker);
      }}
    >
      <td>
        <b>{ticker}</b>
      </td>
      <td className="num">{priceText(q)}</td>
      <td className={(change ?? 0) >= 0 ? 'num up' : 'num down'}>
        {typeof change === 'number' ? `${change >= 0 ? '+' : ''}${fmtNum(change, 2)}%` : ''}
      </td>
      <td>{q?.error === 'unsupported_exchange' ? 'unsupported' : (q?.exchange ?? '')}</td>
    </tr>
  );
}

/** The user's watchlists with a live quote for each stock. */
export function MyStocksPage({ open }: { open: (symbol: string) => void }) {
  const [name, setName] = useState('');
  const [symbols, setSymbols] = useState('');
  const [notices, setNotices] = useState<Notice[]>([]);
  const [creating, setCreating] = useState(false);
  // Unread until the lists have been read: a failed load is not "no watchlists". A failed poll
  // changes nothing; a slow poll never brings back a list that a later reload removed.
  const page = useLoad(loadListsAndQuotes, {
    pollMs: POLL_MS,
    onFailure: (e) => setNotices([{ kind: 'err', text: errorMessage(e) }]),
  });
  const lists = page.value?.lists;
  const quotes = page.value?.quotes ?? NO_QUOTES;

  /** Runs an action, then reloads; a reload that fails after a successful action says both. */
  async function act(action: () => Promise<unknown>, done: string, after?: () => void): Promise<void> {
    setNotices([]);
    try {
      await action();
    } catch (e) {
      setNotices([{ kind: 'err', text: errorMessage(e) }]);
      return;
    }
    after?.();
    try {
      await page.reload();
    } catch (e) {
      setNotices([{ kind: 'ok', text: done }, { kind: 'err', text: errorMessage(e) }]);
    }
  }

  async function create(event: FormEvent): Promise<void> {
    event.preventDefault();
    if (creating) return;
    setCreating(true);
    try {
      await act(
        () => createWatchlist({ name, symbols: typedTickers(symbols) }),
        'Watchlist created.',
        () => {
          setName('');
          setSymbols('');
        },
      );
    } finally {
      setCreating(false);
    }
  }

  const quoteOf = (ticker: string): Quote | undefined => (Object.hasOwn(quotes, ticker) ? quotes[ticker] : undefined);

  return (
    <div className="stack">
      {notices.map((notice, i) => (
        <NoticeBox key={i} notice={notice} />
      ))}
      {lists?.map((list) => (
        <section key={String(list.id)} className="card stack sm" aria-label={list.name}>
          <div className="row between">
            <h2>{list.name}</h2>
            <button type="button" className="btn ghost" onClick={() => void act(() => deleteWatchlist(list.id), 'Watchlist deleted.')}>
              Delete
            </button>
          </div>
          <table className="dense">
            <thead>
              <tr>
                <th>Symbol</th>
                <th className="num">Price</th>
                <th className="num">Change</th>
                <th>Exchange</th>
              </tr>
            </thead>
            <tbody>
              {list.symbols.map((ticker, i) => (
                <QuoteRow key={i} ticker={ticker} q={quoteOf(ticker)} open={open} />
              ))}
            </tbody>
          </table>
        </section>
      ))}
      {lists?.length === 0 && <div className="card muted">No watchlists yet. Create one below.</div>}
      <form className="card stack sm" onSubmit={(e) => void create(e)}>
        <h2>New watchlist</h2>
        <input
          aria-label="Watchlist name"
          placeholder="Name"
          required
          maxLength={100}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <input
          aria-label="Symbols"
          placeholder="AAPL, MSFT, KO (stocks only)"
          value={symbols}
          onChange={(e) => setSymbols(e.target.value)}
        />
        <div>
          <button type="submit" className="btn primary" disabled={creating}>
            Create
          </button>
        </div>
      </form>
    </div>
  );
}
