import type { NewsFeed, NewsFeedScope } from '../../contract';
import { fmtNum } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { loadNewsFeed } from './api';
import { toneLabel } from './newsFormat';
import { ToneDot } from './ToneDot';

const EMPTY_TEXT: Record<NewsFeedScope, string> = {
  mine: 'Add stocks to a watchlist and their headlines show up here.',
  market: 'No headlines right now.',
};

function overview(feed: NewsFeed): string {
  const mean = feed.summary.mean_score;
  const signed = `${mean >= 0 ? '+' : ''}${fmtNum(mean, 2)}`;
  const line = `${feed.summary.count} headlines. Overall tone ${toneLabel(mean)} (${signed}).`;
  return feed.note ? `${line} ${feed.note}` : line;
}

/** The market wire or the headlines of the user's watchlists. */
export function HeadlineFeed({ scope, open }: { scope: NewsFeedScope; open: (symbol: string) => void }) {
  // A scope change clears the list at once (nothing is drawn while a load is out); an answer for the
  // scope before it is dropped.
  const { state, busy } = useLoad(() => loadNewsFeed(scope), { key: scope });
  const feed = state.status === 'read' && !busy ? state.value : null;
  const error = state.status === 'failed' && !busy ? state.message : '';

  return (
    <div className="stack">
      <ErrorBox text={error} />
      {feed && feed.summary.count > 0 && <div className="alert info">{overview(feed)}</div>}
      {feed && feed.items.length === 0 && !error && <div className="card empty">{EMPTY_TEXT[scope]}</div>}
      {feed && feed.items.length > 0 && (
        <div className="card">
          <ul className="news">
            {feed.items.map((item, i) => (
                <li key={i}>
                  <ToneDot score={item.score} />
                  <div className="grow">
                    <div>{item.title}</div>
                    <div className="fine">
                      {item.source}
                      {item.published ? ` · ${item.published.slice(0, 22)}` : ''}
                    </div>
                  </div>
                  {item.symbol !== 'MARKET' && (
                    <button type="button" className="btn sm" onClick={() => open(item.symbol)}>
                      {item.symbol}
                    </button>
                  )}
                </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
