import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NewsFeed, NewsFeedItem, WorldNews, WorldNewsItem } from '../../contract';
import { deferred, fakeService, json, stubFetch, text, type RouteHandler } from '../testing/wire';
import { HeadlineFeed } from './HeadlineFeed';
import { HeadlinesTabs } from './HeadlinesTabs';
import { NewsPicture } from './NewsPicture';
import { WorldNewsView } from './WorldNewsView';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const worldPath = (region: string, q = '') => `GET /api/v1/newsfeed/world?region=${region}&q=${q}&limit=48`;

function story(n: number, changes: Partial<WorldNewsItem> = {}): WorldNewsItem {
  return {
    link: `https://news.example.com/${n}`,
    image: `https://img.example.com/${n}.jpg`,
    source: `Outlet ${n}`,
    published: new Date(Date.now() - n * 3_600_000).toISOString(),
    title: `Story ${n}`,
    summary: `Summary ${n}`,
    score: 0.3,
    ...changes,
  };
}

function world(items: WorldNewsItem[], changes: Partial<WorldNews> = {}): WorldNews {
  return {
    items,
    summary: { count: items.length, mean_score: -0.2 },
    sources: [
      { name: 'Outlet 1', ok: true, items: 2 },
      { name: 'Outlet 2', ok: true, items: 0 },
      { name: 'Down One', ok: false, items: 0 },
      { name: 'Down Two', ok: false, items: 0 },
    ],
    regions: { all: 'World', asia: 'Asia', 'us & canada': 'North America' },
    note: 'Development news source.',
    ...changes,
  };
}

function headline(changes: Partial<NewsFeedItem> = {}): NewsFeedItem {
  return { title: 'Stocks open mixed', source: 'Market Pulse', published: '2026-03-04T14:05:09.123456+00:00', score: 0.3, symbol: 'MARKET', ...changes };
}

function feed(items: NewsFeedItem[], changes: Partial<NewsFeed> = {}): NewsFeed {
  return { items, summary: { count: items.length, mean_score: 0 }, note: 'Delayed.', ...changes };
}

const serve = (routes: Record<string, RouteHandler>) => stubFetch(fakeService(routes));
const storyTitles = () => screen.queryAllByText(/^Story \d+$/).map((el) => el.textContent);

describe('world finance news', () => {
  it('asks for all regions at first and offers only "World" until the answer names the others', async () => {
    const late = deferred<Response>();
    const wire = serve({ [worldPath('all')]: () => late.promise });
    const { container } = render(<WorldNewsView />);
    const regions = screen.getByRole('group', { name: 'Region' });
    expect(within(regions).getAllByRole('button').map((b) => b.textContent)).toEqual(['World']);
    expect(container.querySelector('.skel')).not.toBeNull();
    late.resolve(json(200, world([story(1), story(2)])));
    await screen.findByText('Story 1');
    expect(within(regions).getAllByRole('button').map((b) => b.textContent)).toEqual(['World', 'Asia', 'North America']);
    expect(within(regions).getByRole('button', { name: 'World' })).toHaveAttribute('aria-pressed', 'true');
    expect(container.querySelector('.skel')).toBeNull();
    expect(wire.road()).toEqual([worldPath('all')]);
  });

  it.each([
    ['without regions', undefined],
    ['with an empty region map', {}],
  ])('an answer %s leaves "World" as the only region', async (_case, map) => {
    serve({ [worldPath('all')]: () => json(200, world([story(1)], { regions: map })) });
    render(<WorldNewsView />);
    await screen.findByText('Story 1');
    const group = screen.getByRole('group', { name: 'Region' });
    expect(within(group).getAllByRole('button').map((b) => b.textContent)).toEqual(['World']);
  });

  it('sends region keys and the trimmed search percent-encoded, and a repeated search sends nothing', async () => {
    const wire = serve({
      [worldPath('all')]: () => json(200, world([story(1)])),
      [worldPath('us%20%26%20canada')]: () => json(200, world([story(2)])),
      [worldPath('us%20%26%20canada', 'oil%20%26%20gas%3F')]: () => json(200, world([story(3)])),
    });
    render(<WorldNewsView />);
    await userEvent.click(await screen.findByRole('button', { name: 'North America' }));
    await screen.findByText('Story 2');
    await userEvent.type(screen.getByLabelText('Search headlines'), '  oil & gas? ');
    await userEvent.click(screen.getByRole('button', { name: 'Search' }));
    await screen.findByText('Story 3');
    await userEvent.click(screen.getByRole('button', { name: 'Search' }));
    await userEvent.click(screen.getByRole('button', { name: 'North America' }));
    expect(wire.road()).toEqual([worldPath('all'), worldPath('us%20%26%20canada'), worldPath('us%20%26%20canada', 'oil%20%26%20gas%3F')]);
  });

  it('an answer for an earlier region that arrives last does not replace the newer one', async () => {
    const asiaLate = deferred<Response>();
    serve({
      [worldPath('all')]: () => json(200, world([story(1)])),
      [worldPath('asia')]: () => asiaLate.promise,
      [worldPath('us%20%26%20canada')]: () => json(200, world([story(7)])),
    });
    render(<WorldNewsView />);
    await userEvent.click(await screen.findByRole('button', { name: 'Asia' }));
    await userEvent.click(screen.getByRole('button', { name: 'North America' }));
    await screen.findByText('Story 7');
    await act(async () => asiaLate.resolve(json(200, world([story(4)]))));
    expect(storyTitles()).toEqual(['Story 7']);
    expect(screen.getByRole('button', { name: 'North America' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('shows the source line, the lead story with its summary, and the rest as cards that open outside', async () => {
    serve({ [worldPath('all')]: () => json(200, world([story(1), story(2, { score: -0.5 }), story(3)])) });
    const { container } = render(<WorldNewsView />);
    await screen.findByText('Story 1');
    expect(screen.getByText(/stories from/)).toHaveTextContent(
      '3 stories from 1 outlets · overall tone leans negative · unavailable now: Down One, Down Two',
    );
    const hero = container.querySelector('.hero-news') as HTMLElement;
    expect(hero).toHaveAttribute('href', 'https://news.example.com/1');
    expect(within(hero).getByRole('heading', { name: 'Story 1' })).toBeInTheDocument();
    expect(within(hero).getByText('Summary 1')).toHaveClass('muted');
    expect(within(hero).getByText(/Outlet 1 · 1 h ago/)).toBeInTheDocument();
    const cards = [...container.querySelectorAll('.newsgrid > .ncard')];
    expect(cards.map((c) => c.getAttribute('href'))).toEqual(['https://news.example.com/2', 'https://news.example.com/3']);
    for (const link of [hero, ...cards]) {
      expect(link).toHaveAttribute('target', '_blank');
      expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    }
    expect(screen.queryByText('Summary 2')).toBeNull();
    expect(within(cards[0] as HTMLElement).getByRole('img', { name: 'Tone: leans negative' })).toHaveClass('dot', 'down');
    expect(screen.getByText('Development news source.')).toHaveClass('fine');
  });

  it('stories whose addresses are not web addresses are shown but are not links', async () => {
    serve({
      [worldPath('all')]: () =>
        json(200, world([story(1, { link: 'javascript:alert(1)' }), story(2, { link: 'data:text/html,<script>alert(1)</script>' })])),
    });
    render(<WorldNewsView />);
    await screen.findByText('Story 1');
    expect(screen.getByText('Story 2')).toBeInTheDocument();
    expect(screen.queryAllByRole('link')).toEqual([]);
  });

  it('two stories with the same link both show', async () => {
    const consoleError = vi.spyOn(console, 'error');
    const same = 'https://news.example.com/same';
    serve({ [worldPath('all')]: () => json(200, world([story(1), story(2, { link: same }), story(3, { link: same })])) });
    render(<WorldNewsView />);
    await screen.findByText('Story 3');
    expect(storyTitles()).toEqual(['Story 1', 'Story 2', 'Story 3']);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it.each([
    ['one story', [story(1)], ['Story 1'], false],
    ['no story', [], [], true],
  ])('with %s: the lead story alone, or the "no stories" card', async (_case, items, titles, empty) => {
    serve({ [worldPath('all')]: () => json(200, world(items)) });
    const { container } = render(<WorldNewsView />);
    await screen.findByText(/stories from/);
    expect(storyTitles()).toEqual(titles);
    expect(container.querySelectorAll('.ncard')).toHaveLength(0);
    expect(screen.queryByText('No stories match. Try another region or search.') !== null).toBe(empty);
  });

  it('an empty 200 answer is told, never shown as "no stories match"', async () => {
    serve({ [worldPath('all')]: () => text(200, '', 'application/json') });
    render(<WorldNewsView />);
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(screen.queryByText('No stories match. Try another region or search.')).toBeNull();
  });

  it('a search answered with what cannot be read says so, and the stories shown before go', async () => {
    serve({
      [worldPath('all')]: () => json(200, world([story(1)])),
      [worldPath('all', 'rates')]: () => json(200, { summary: {} }),
    });
    render(<WorldNewsView />);
    await screen.findByText('Story 1');
    await userEvent.type(screen.getByLabelText('Search headlines'), 'rates{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(storyTitles()).toEqual([]);
  });

  it('a failed search keeps the stories already shown and says why', async () => {
    serve({
      [worldPath('all')]: () => json(200, world([story(1)])),
      [worldPath('all', 'rates')]: () => json(503, { detail: 'News source is busy.' }),
    });
    render(<WorldNewsView />);
    await screen.findByText('Story 1');
    await userEvent.type(screen.getByLabelText('Search headlines'), 'rates{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('News source is busy.');
    expect(storyTitles()).toEqual(['Story 1']);
    expect(screen.queryByText('No stories match. Try another region or search.')).toBeNull();
  });
});

describe('news pictures', () => {
  it.each([
    ['an https address', 'https://img.example.com/a.jpg', true],
    ['an inline image', 'data:image/png;base64,iVBORw0KGgo=', true],
    ['an http address', 'http://img.example.com/a.jpg', false],
    ['an inline page', 'data:text/html,<b>hi</b>', false],
    ['no address', null, false],
  ])('%s: loaded=%s', (_case, src, loaded) => {
    const { container } = render(<NewsPicture src={src} />);
    const img = container.querySelector('img');
    if (loaded) {
      expect(img).toHaveAttribute('src', src);
      expect(img).toHaveAttribute('alt', '');
      expect(img).toHaveAttribute('loading', 'lazy');
      expect(img).toHaveAttribute('referrerpolicy', 'no-referrer');
    } else {
      expect(img).toBeNull();
      expect(container.querySelector('.pic.ph')).toHaveAttribute('aria-hidden', 'true');
    }
  });

  it('a picture that fails to load gives way to the placeholder; a new address tries again', () => {
    const { container, rerender } = render(<NewsPicture src="https://img.example.com/a.jpg" />);
    fireEvent.error(container.querySelector('img') as HTMLImageElement);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.pic.ph')).not.toBeNull();
    rerender(<NewsPicture src="https://img.example.com/b.jpg" />);
    expect(container.querySelector('img')).toHaveAttribute('src', 'https://img.example.com/b.jpg');
  });
});

describe('headline feeds', () => {
  it('the market wire: overview with a signed mean, dots, cut dates, and a button for each stock', async () => {
    const wire = serve({
      'GET /api/v1/newsfeed?scope=market': () =>
        json(200, feed([headline(), headline({ title: 'Nvidia rallies', symbol: 'NVDA', score: -0.4, published: undefined })])),
    });
    const open = vi.fn();
    render(<HeadlineFeed scope="market" open={open} />);
    expect(await screen.findByText('2 headlines. Overall tone mixed (+0.00). Delayed.')).toHaveClass('alert', 'info');
    expect(screen.getByText('Market Pulse · 2026-03-04T14:05:09.12')).toHaveClass('fine');
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['NVDA']);
    await userEvent.click(screen.getByRole('button', { name: 'NVDA' }));
    expect(open).toHaveBeenCalledWith('NVDA');
    expect(screen.getByRole('img', { name: 'Tone: leans negative' })).toHaveClass('dot', 'down');
    expect(wire.road()).toEqual(['GET /api/v1/newsfeed?scope=market']);
  });

  it.each([
    [-0.004, undefined, '1 headlines. Overall tone mixed (-0.00).'],
    [0.42, 'Note.', '1 headlines. Overall tone leans positive (+0.42). Note.'],
  ])('a mean of %s with note %s reads "%s"', async (mean, note, text) => {
    serve({ 'GET /api/v1/newsfeed?scope=market': () => json(200, feed([headline()], { summary: { count: 1, mean_score: mean }, note })) });
    render(<HeadlineFeed scope="market" open={vi.fn()} />);
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it.each([
    ['mine', 'Add stocks to a watchlist and their headlines show up here.'],
    ['market', 'No headlines right now.'],
  ] as const)('an empty %s feed says "%s"', async (scope, text) => {
    serve({ [`GET /api/v1/newsfeed?scope=${scope}`]: () => json(200, feed([], { summary: { count: 0, mean_score: 0 } })) });
    render(<HeadlineFeed scope={scope} open={vi.fn()} />);
    await screen.findByText(text);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('switching views clears the list at once, and the late answer of the old scope is dropped', async () => {
    const marketLate = deferred<Response>();
    serve({
      'GET /api/v1/newsfeed/world?region=all&q=&limit=48': () => json(200, world([story(1)])),
      'GET /api/v1/newsfeed?scope=market': () => marketLate.promise,
      'GET /api/v1/newsfeed?scope=mine': () => json(200, feed([headline({ title: 'Mine only', symbol: 'MSFT' })])),
    });
    render(<HeadlinesTabs open={vi.fn()} />);
    const views = screen.getByRole('group', { name: 'News' });
    await userEvent.click(within(views).getByRole('button', { name: 'Market wire' }));
    await userEvent.click(within(views).getByRole('button', { name: 'My watchlists' }));
    await screen.findByText('Mine only');
    await act(async () => marketLate.resolve(json(200, feed([headline({ title: 'Market only' })]))));
    expect(screen.queryByText('Market only')).toBeNull();
    expect(within(views).getByRole('button', { name: 'My watchlists' })).toHaveAttribute('aria-pressed', 'true');
  });

  it.each<[string, RouteHandler, string]>([
    ['a refusal', () => json(500, { detail: 'Feed is down.' }), 'Feed is down.'],
    ['an empty 200 answer', () => text(200, '', 'application/json'), 'The service sent an answer this app cannot read.'],
  ])('a feed ending in %s shows the error and no list', async (_case, answer, sentence) => {
    serve({ 'GET /api/v1/newsfeed?scope=mine': answer });
    render(<HeadlineFeed scope="mine" open={vi.fn()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(sentence);
    await waitFor(() => expect(screen.queryByRole('list')).toBeNull());
    expect(screen.queryByText('Add stocks to a watchlist and their headlines show up here.')).toBeNull();
  });
});
