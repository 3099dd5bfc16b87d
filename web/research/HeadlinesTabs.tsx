import { useState } from 'react';
import { HeadlineFeed } from './HeadlineFeed';
import { WorldNewsView } from './WorldNewsView';

type HeadlinesView = 'world' | 'market' | 'mine';

const VIEWS: readonly (readonly [HeadlinesView, string])[] = [
  ['world', 'World finance'],
  ['market', 'Market wire'],
  ['mine', 'My watchlists'],
];

/** World finance, the market wire and the watchlists' headlines. */
export function HeadlinesTabs({ open }: { open: (symbol: string) => void }) {
  const [view, setView] = useState<HeadlinesView>('world');
  return (
    <div className="stack">
      <div>
        <div className="seg" role="group" aria-label="News">
          {VIEWS.map(([key, label]) => (
            <button key={key} type="button" className={view === key ? 'on' : undefined} aria-pressed={view === key} onClick={() => setView(key)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      {view === 'world' ? <WorldNewsView /> : <HeadlineFeed scope={view} open={open} />}
    </div>
  );
}
