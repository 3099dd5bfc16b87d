import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { IntelItem, NewsSignal, StockIntel } from '../../contract';
import { deferred, fakeService, json, stubFetch, text, type RouteHandler } from '../testing/wire';
import { NewsPage } from './NewsPage';

afterEach(() => {
  vi.unstubAllGlobals();
});

function item(changes: Partial<IntelItem> = {}): IntelItem {
  return {
    title: 'Nvidia cuts full-year guidance',
    url: 'https://news.example.com/a',
    verified: true,
    source: 'google_news',
    event: 'guidance_cut',
    sentiment: 'negative',
    relevance: 0.85,
    reliability: 0.7,
    published: new Date(Date.now() - 3 * 3_600_000).toISOString(),
    ...changes,
  };
}

function intel(changes: Partial<StockIntel> = {}): StockIntel {
  return {
    ticker: 'NVDA',
    counts: { news: 2, social: 0 },
    sentiment: { label: 'negative', weighted_score: -0.312, positive: 0, negative: 1, neutral: 1, caveat: 'Read by rules.' },
    sources: { google_news: { ok: true, items: 2 }, yahoo_finance: { ok: false, error: 'timeout' } },
    by_event: { guidance_cut: 1, general: 1 },
    items: [item(), item({ title: 'What to watch in NVDA', event: 'general', sentiment: 'neutral', url: null, verified: false, published: null })],
    note: 'Last 72 hours.',
    ...changes,
  };
}

const SIGNAL: NewsSignal = { blocks_buys: true, reason: 'news:guidance_cut', event_risk_mentions: 2 };

function serve(routes: Record<string, RouteHandler>) {
  return stubFetch(fakeService(routes));
}

const intelRoutes = (record: StockIntel = intel(), signal: RouteHandler = () => json(200, SIGNAL)) => ({
  'GET /api/v1/intel/NVDA': () => json(200, record),
  'GET /api/v1/newsfeed/signal/NVDA': signal,
});

async function collect(ticker = 'NVDA') {
  await userEvent.type(screen.getByLabelText('Ticker'), ticker);
  await userEvent.click(screen.getByRole('button', { name: 'Collect intelligence' }));
}

/** A KPI tile's three lines, by its label. */
function tile(label: string) {
  const box = screen.getByTitle(label).parentElement as HTMLElement;
  return { value: box.querySelector('.v') as HTMLElement, sub: box.querySelector('.s')?.textContent ?? null };
}

describe('collecting intelligence', () => {
  it('asks for the trimmed, upper-case ticker and then its news check, and shows both', async () => {
    const wire = serve(intelRoutes());
    const open = vi.fn();
    render(<NewsPage open={open} />);
    await collect('  nvda ');

    await screen.findByText('Blocking buys');
    expect(wire.road()).toEqual(['GET /api/v1/intel/NVDA', 'GET /api/v1/newsfeed/signal/NVDA']);
    expect(screen.getByText(/^Headlines are classified/).textContent).toBe(
      'Headlines are classified by rules: event type, tone, relevance to the ticker, and a fixed reliability weight per source. ' +
        'Duplicates are merged and stale or mis-dated items dropped. News never triggers a trade by itself: the only thing it ' +
        'can do is stop the bot from buying into clearly bad news.',
    );
    expect(tile('Weighted tone').value).toHaveTextContent('-0.31');
    expect(tile('Weighted tone').value).toHaveClass('down');
    expect(tile('Weighted tone').sub).toBe('negative');
    expect(tile('Items')).toMatchObject({ sub: '2 news · 0 social' });
    expect(tile('Items').value).toHaveTextContent('2');
    expect(tile('Positive / negative').value).toHaveTextContent('0 / 1');
    expect(tile("Bot's news check").value).toHaveClass('down');
    expect(tile("Bot's news check").sub).toBe('guidance cut');

    await userEvent.click(screen.getByRole('button', { name: 'Open NVDA in the engine' }));
    expect(open).toHaveBeenCalledWith('NVDA');
  });

  it('a field of blanks sends nothing, and the field takes no ninth character', async () => {
    const wire = serve({});
    render(<NewsPage open={vi.fn()} />);
    await collect('   ');
    expect(wire.calls).toEqual([]);
    await userEvent.clear(screen.getByLabelText('Ticker'));
    await userEvent.type(screen.getByLabelText('Ticker'), 'ABCDEFGHIJ');
    expect(screen.getByLabelText('Ticker')).toHaveValue('ABCDEFGH');
  });

  it('while collecting, the button is disabled and Enter sends nothing more', async () => {
    const late = deferred<Response>();
    const wire = serve({ ...intelRoutes(), 'GET /api/v1/intel/NVDA': () => late.promise });
    render(<NewsPage open={vi.fn()} />);
    await collect();
    expect(screen.getByRole('button', { name: 'Collecting...' })).toBeDisabled();
    await userEvent.type(screen.getByLabelText('Ticker'), '{Enter}');
    expect(wire.road()).toEqual(['GET /api/v1/intel/NVDA']);
    late.resolve(json(200, intel()));
    await screen.findByRole('button', { name: 'Collect intelligence' });
  });

  it.each<[string, RouteHandler, string, string]>([
    ['a failed check', () => json(500, { detail: 'boom' }), 'n/a', ''],
    ['a check without a reason', () => json(200, { blocks_buys: false, reason: null, event_risk_mentions: 3 }), 'Not blocking', '3 event-risk mentions'],
    ['a reason with two underscores', () => json(200, { blocks_buys: true, reason: 'news:negative_event_risk', event_risk_mentions: 1 }), 'Blocking buys', 'negative event risk'],
  ])("%s shows in the bot's news check tile", async (_case, signal, value, sub) => {
    serve(intelRoutes(intel(), signal));
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await waitFor(() => expect(tile("Bot's news check").value).toHaveTextContent(value));
    expect(tile("Bot's news check").sub).toBe(sub);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("a new ticker's record never stands beside the previous ticker's news check", async () => {
    const aaplSignal = deferred<Response>();
    serve({
      ...intelRoutes(),
      'GET /api/v1/intel/AAPL': () => json(200, intel({ ticker: 'AAPL' })),
      'GET /api/v1/newsfeed/signal/AAPL': () => aaplSignal.promise,
    });
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await screen.findByText('Blocking buys');
    await userEvent.clear(screen.getByLabelText('Ticker'));
    await collect('aapl');
    await screen.findByRole('button', { name: 'Open AAPL in the engine' });
    expect(tile("Bot's news check").value).toHaveTextContent('n/a');
    aaplSignal.resolve(json(200, { blocks_buys: false, reason: null, event_risk_mentions: 0 }));
    await screen.findByText('Not blocking');
  });

  it('a failed collection shows the error and removes the earlier result', async () => {
    let fail = false;
    serve({
      ...intelRoutes(),
      'GET /api/v1/intel/NVDA': () => (fail ? json(404, { detail: 'Unknown ticker.' }) : json(200, intel())),
    });
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await screen.findByText('Weighted tone');
    fail = true;
    await userEvent.click(screen.getByRole('button', { name: 'Collect intelligence' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Unknown ticker.');
    expect(screen.queryByText('Weighted tone')).toBeNull();
    expect(screen.queryByRole('button', { name: /in the engine/ })).toBeNull();
  });

  it('keeps the result when the person looks at the headlines and comes back', async () => {
    serve({ ...intelRoutes(), 'GET /api/v1/newsfeed/world?region=all&q=&limit=48': () => json(500, { detail: 'later' }) });
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await screen.findByText('Blocking buys');
    await userEvent.click(screen.getByRole('tab', { name: 'Headlines and world markets' }));
    await userEvent.click(screen.getByRole('tab', { name: 'By stock' }));
    expect(screen.getByText('Blocking buys')).toBeInTheDocument();
    expect(screen.getByLabelText('Ticker')).toHaveValue('NVDA');
  });
});

describe('the intelligence shown', () => {
  it('lists the sources by name, says X is not configured, and counts events in words', async () => {
    serve(intelRoutes());
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await screen.findByText('Google News: 2 items');
    expect(screen.getByText('Google News: 2 items')).toHaveClass('chip', 'ok');
    expect(screen.getByText('Yahoo Finance: failed (timeout)')).toHaveClass('chip', 'live');
    expect(screen.getByText('X: not configured (needs an X API bearer token, set by an administrator)')).toBeInTheDocument();
    expect(screen.getByText('guidance cut 1')).toHaveClass('chip');
  });

  it('a failed X source shows its failure instead of "not configured"', async () => {
    serve(intelRoutes(intel({ sources: { x: { ok: false, error: 'rate limited' } } })));
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await screen.findByText('X: failed (rate limited)');
    expect(screen.queryByText(/X: not configured/)).toBeNull();
  });

  it('shows each item as a row: link only for a web address, unverified mark, percentages and age', async () => {
    serve(
      intelRoutes(
        intel({
          items: [
            item(),
            item({ title: 'Script link', url: 'javascript:alert(1)' }),
            item({ title: 'Page link', url: 'data:text/html,<script>alert(1)</script>' }),
            item({ title: 'Not verified', url: '', verified: false, published: null, sentiment: 'neutral' }),
          ],
        }),
      ),
    );
    render(<NewsPage open={vi.fn()} />);
    await collect();
    const table = await screen.findByRole('table');
    const [, first, script, page, unverified] = within(table).getAllByRole('row');

    const link = within(first as HTMLElement).getByRole('link', { name: 'Nvidia cuts full-year guidance' });
    expect(link).toHaveAttribute('href', 'https://news.example.com/a');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(within(first as HTMLElement).getAllByRole('cell').map((c) => c.textContent)).toEqual([
      'Nvidia cuts full-year guidance',
      'google_news',
      'guidance cut',
      'negative',
      '85%',
      '70%',
      '3 h ago',
    ]);
    for (const row of [script, page]) {
      expect(within(row as HTMLElement).queryByRole('link')).toBeNull();
    }
    expect(within(script as HTMLElement).getByText('Script link')).toBeInTheDocument();
    expect(within(unverified as HTMLElement).getByText('unverified')).toHaveClass('chip', 'warnc');
    expect(within(unverified as HTMLElement).getByText('time unknown')).toBeInTheDocument();
    expect(within(unverified as HTMLElement).getByText('neutral')).toHaveClass('muted');
  });

  it.each([
    ['with a note', 'Last 72 hours.', 'Last 72 hours. Read by rules.'],
    ['without a note', undefined, 'Read by rules.'],
  ])('the foot line %s never prints a missing part', async (_case, note, foot) => {
    serve(intelRoutes(intel({ note })));
    render(<NewsPage open={vi.fn()} />);
    await collect();
    expect(await screen.findByText(foot)).toHaveClass('fine');
    expect(document.body.textContent).not.toContain('undefined');
  });

  it('an empty record says nothing was found and shows no weighted tone', async () => {
    serve(
      intelRoutes(
        intel({
          items: [],
          by_event: {},
          counts: { news: 0, social: 0 },
          sentiment: { label: 'no data', weighted_score: null, positive: 0, negative: 0, neutral: 0, caveat: '' },
        }),
      ),
    );
    render(<NewsPage open={vi.fn()} />);
    await collect();
    await screen.findByText('Nothing in the last 72 hours.');
    expect(tile('Weighted tone').value).toHaveTextContent('n/a');
    expect(tile('Weighted tone').value).not.toHaveClass('up', 'down');
  });

  it.each<[string, RouteHandler]>([
    ['not a record', () => json(200, [])],
    ['an empty 200 body', () => text(200, '', 'application/json')],
    ['a record without its items', () => json(200, { ticker: 'NVDA' })],
    ['an item with fields of the wrong kind', () => json(200, { ...intel(), items: [{ title: { html: '<b>x</b>' }, relevance: 'high' }] })],
  ])('an answer that is %s shows a sentence, never "nothing in the last 72 hours"', async (_case, answer) => {
    serve({ ...intelRoutes(), 'GET /api/v1/intel/NVDA': answer });
    render(<NewsPage open={vi.fn()} />);
    await collect();
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(screen.queryByText('Nothing in the last 72 hours.')).toBeNull();
    expect(screen.queryByText('Weighted tone')).toBeNull();
  });
});
