import { useState, type FormEvent } from 'react';
import type { WorldNews, WorldNewsItem } from '../../contract';
import { asSent } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { loadWorldNews } from './api';
import { NewsPicture } from './NewsPicture';
import { relativeTime, toneLabel } from './newsFormat';
import { OutsideLink } from './OutsideLink';
import { ToneDot } from './ToneDot';

const WORLD_ONLY: Readonly<Record<string, string>> = { all: 'World' };

function sourceLine(news: WorldNews): string {
  const { summary, sources } = news;
  const answered = sources.filter((s) => s.ok && s.items > 0).length;
  const down = sources.filter((s) => !s.ok).map((s) => s.name);
  const line = `${asSent(summary.count)} stories from ${answered} outlets · overall tone ${toneLabel(summary.mean_score)}`;
  return down.length > 0 ? `${line} · unavailable now: ${down.join(', ')}` : line;
}

function HeroStory({ story }: { story: WorldNewsItem }) {
  return (
    <OutsideLink href={story.link} className="hero-news card">
      <NewsPicture src={story.image} />
      <div className="body">
        <div className="src">
          {story.source} · {relativeTime(story.published)}
        </div>
        <h2>{story.title}</h2>
        <p className="muted">{story.summary}</p>
        <ToneDot score={story.score} />
      </div>
    </OutsideLink>
  );
}

function StoryCard({ story }: { story: WorldNewsItem }) {
  return (
    <OutsideLink href={story.link} className="ncard">
      <NewsPicture src={story.image} />
      <div className="body">
        <div className="src">
          <ToneDot score={story.score} />
          {story.source} · {relativeTime(story.published)}
        </div>
        <div className="t">{story.title}</div>
      </div>
    </OutsideLink>
  );
}

/** World finance news by region, with a headline search. */
export function WorldNewsView() {
  const [region, setRegion] = useState('all');
  const [field, setField] = useState('');
  const [search, setSearch] = useState('');
  // A newer region or search supersedes the request before it: its answer is dropped. The earlier
  // stories stay after a refusal, not beside an answer that cannot be read.
  const world = useLoad(() => loadWorldNews(region, search), { key: JSON.stringify([region, search]), unreadableDrops: true });
  const { state, busy } = world;
  const news = world.value;
  const error = state.status === 'failed' && !busy ? state.message : '';

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setSearch(field.trim());
  };

  const regions = news?.regions && Object.keys(news.regions).length > 0 ? news.regions : WORLD_ONLY;
  const [hero, ...rest] = news?.items ?? [];

  return (
    <div className="stack">
      <div className="row between wrap">
        <div className="seg" role="group" aria-label="Region">
          {Object.entries(regions).map(([key, label]) => (
            <button key={key} type="button" className={key === region ? 'on' : undefined} aria-pressed={key === region} onClick={() => setRegion(key)}>
              {label}
            </button>
          ))}
        </div>
        <form className="row" onSubmit={submit}>
          <input
            className="news-search"
            aria-label="Search headlines"
            placeholder="Search headlines (e.g. oil, Nvidia, rates)"
            maxLength={80}
            value={field}
            onChange={(e) => setField(e.target.value)}
          />
          <button type="submit" className="btn sm">
            Search
          </button>
        </form>
      </div>

      <ErrorBox text={error} />
      {busy && !news && <div className="skel news-skel" />}

      {news && (
        <>
          <p className="fine">{sourceLine(news)}</p>
          {hero && <HeroStory story={hero} />}
          <div className="newsgrid">
            {rest.map((story, i) => (
              // Two stories may share a link; the place keeps their keys apart.
              <StoryCard key={`${i}:${story.link}`} story={story} />
            ))}
          </div>
          {!hero && !error && <div className="card empty">No stories match. Try another region or search.</div>}
          {news.note && <p className="fine">{news.note}</p>}
        </>
      )}
    </div>
  );
}
