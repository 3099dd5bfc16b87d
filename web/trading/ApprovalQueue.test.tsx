import { StrictMode } from 'react';
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TradeApproval } from '../../contract';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { APPROVALS_POLL_MS, ApprovalQueue } from './ApprovalQueue';

const QUEUE = '/api/v1/approvals';

const trade = (changes: Partial<TradeApproval> = {}): TradeApproval => ({
  id: 'a1',
  side: 'buy',
  qty: 10,
  symbol: 'AAPL',
  price: 187.5,
  strategy: 'Trend follower',
  reason: 'breakout',
  expires_at: '2026-03-04T15:45:00Z',
  reasoning: { steps: [{ title: 'Signal', text: 'Closed above the 55-day high' }] },
  ...changes,
});

const AAPL = trade();
const MSFT = trade({ id: 'b2', side: 'sell', qty: 1500, symbol: 'MSFT', price: 400, reasoning: { steps: [{ title: 'Exit', text: 'Trend turned' }] } });

let wire: RecordedWire;
/** What the next loads of the queue answer; the last one repeats. */
let loads: (() => Response | Error | Promise<Response>)[];

/** A text stands for a raw 200 body. */
function serve(routes: Record<string, RouteHandler> = {}, ...answers: (TradeApproval[] | Error | string)[]) {
  loads = answers.map((a) => () => (a instanceof Error ? a : typeof a === 'string' ? new Response(a, { status: 200 }) : json(200, a)));
  wire = stubFetch(
    fakeService({
      [`GET ${QUEUE}`]: () => (loads.length > 1 ? loads.shift() : loads[0])?.() ?? json(200, []),
      ...routes,
    }),
  );
}

const queueLoads = () => wire.calls.filter((c) => c.method === 'GET' && c.path === QUEUE).length;
const decisions = () => wire.calls.filter((c) => c.method === 'POST').map((c) => c.path);
const row = (name: RegExp | string) => screen.getByRole('group', { name });

async function poll() {
  await act(async () => {
    vi.advanceTimersByTime(APPROVALS_POLL_MS);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('what the queue shows', () => {
  it('shows nothing until the first answer, then each trade in the service order with its count', async () => {
    const late = deferred<Response>();
    serve({ [`GET ${QUEUE}`]: () => late.promise });
    const { container } = render(<ApprovalQueue />);
    expect(container).toBeEmptyDOMElement();

    await act(async () => late.resolve(json(200, [AAPL, MSFT])));
    expect(screen.getByRole('heading', { name: 'Waiting for your OK 2' })).toBeInTheDocument();
    const [first, second] = screen.getAllByRole('group');
    expect(first).toHaveAccessibleName('Buy 10 AAPL');
    expect(within(first!).getByText('Buy 10 AAPL')).toHaveClass('up');
    expect(within(first!).getByText('at about $187.50 ($1,875)', { exact: false })).toHaveClass('muted');
    expect(second).toHaveAccessibleName('Sell 1,500 MSFT');
    expect(within(second!).getByText('Sell 1,500 MSFT')).toHaveClass('down');
  });

  it('a trade without reasoning has no "Why?" button, and one without price no price part', async () => {
    serve({}, [trade({ reasoning: undefined, price: null, stop: 0 })]);
    render(<ApprovalQueue />);
    const item = await screen.findByRole('group', { name: 'Buy 10 AAPL' });
    expect(within(item).queryByRole('button', { name: 'Why?' })).toBeNull();
    expect(item).not.toHaveTextContent('at about');
    expect(within(item).getByText('Trend follower · breakout · expires 3:45 PM')).toBeInTheDocument();
  });

  it('the full form says nothing is waiting after an empty list, without a count', async () => {
    serve({}, []);
    render(<ApprovalQueue />);
    expect(await screen.findByText('Nothing waiting. When a strategy that asks first finds a trade, it shows up here.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Waiting for your OK' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['a failed load', new Error('network down'), 'network down'],
    ['an empty 200 answer', '', 'The service sent an answer this app cannot read.'],
    ['an answer that is not a list', '{"detail":"odd"}', 'The service sent an answer this app cannot read.'],
  ])('the full form tells of %s instead of saying nothing is waiting', async (_case, answer, sentence) => {
    serve({}, answer);
    render(<ApprovalQueue />);
    expect(await screen.findByRole('alert')).toHaveTextContent(sentence);
    expect(screen.getByRole('heading', { name: 'Waiting for your OK' })).toBeInTheDocument();
    expect(screen.queryByText(/^Nothing waiting/)).toBeNull();
  });

  it.each([
    ['an empty list', [] as TradeApproval[]],
    ['a failed load', new Error('network down')],
    ['an answer that is not a list', { detail: 'odd' } as unknown as TradeApproval[]],
  ])('the compact form renders nothing after %s', async (_case, answer) => {
    serve({}, answer);
    const { container } = render(<ApprovalQueue compact />);
    await act(async () => undefined);
    expect(queueLoads()).toBe(1);
    expect(container).toBeEmptyDOMElement();
  });

  it('the compact form shows waiting trades', async () => {
    serve({}, [AAPL]);
    render(<ApprovalQueue compact />);
    expect(await screen.findByRole('group', { name: 'Buy 10 AAPL' })).toBeInTheDocument();
  });
});

describe('polling', () => {
  it('loads every 30 seconds, a failed poll takes the list away with a message, and leaving stops the timer', async () => {
    serve({}, [AAPL], new Error('network down'), [MSFT]);
    const { unmount } = render(<ApprovalQueue />);
    await screen.findByRole('group', { name: 'Buy 10 AAPL' });

    await poll();
    expect(await screen.findByRole('alert')).toHaveTextContent('network down');
    expect(screen.queryByRole('group', { name: 'Buy 10 AAPL' })).toBeNull();
    expect(screen.queryByText(/^Nothing waiting/)).toBeNull();
    await poll();
    expect(await screen.findByRole('group', { name: 'Sell 1,500 MSFT' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();

    const before = queueLoads();
    unmount();
    await poll();
    await poll();
    expect(queueLoads()).toBe(before);
  });

  it('keeps one timer per mounted queue, also when effects run twice', async () => {
    serve({}, [AAPL]);
    render(<ApprovalQueue />, { wrapper: StrictMode });
    await screen.findByRole('group', { name: 'Buy 10 AAPL' });
    const before = queueLoads();
    await poll();
    expect(queueLoads()).toBe(before + 1);
  });

  it('an older load that answers late does not bring back a decided trade', async () => {
    const slowPoll = deferred<Response>();
    serve({ [`POST ${QUEUE}/a1/reject`]: () => json(204) }, [AAPL]);
    render(<ApprovalQueue />);
    await screen.findByRole('group', { name: 'Buy 10 AAPL' });

    loads = [() => slowPoll.promise, () => json(200, [])];
    await poll();
    await userEvent.click(within(row('Buy 10 AAPL')).getByRole('button', { name: 'No' }));
    expect(await screen.findByText(/^Nothing waiting/)).toBeInTheDocument();

    await act(async () => slowPoll.resolve(json(200, [AAPL])));
    expect(screen.queryByRole('group', { name: 'Buy 10 AAPL' })).toBeNull();
  });
});

describe('deciding', () => {
  it.each([
    ['Approve', AAPL, 'approve', json(200, {}), 'Bought 10 AAPL: sent.'],
    ['Approve', MSFT, 'approve', json(200, { result: 'filled at $399.80' }), 'Sold 1500 MSFT: filled at $399.80.'],
    ['No', AAPL, 'reject', json(204), 'Skipped: buy AAPL.'],
    ['No', MSFT, 'reject', json(200, {}), 'Skipped: sell MSFT.'],
  ] as const)('%s on %s posts without a body and reads the answer', async (button, item, decision, answer, message) => {
    serve({ [`POST ${QUEUE}/${item.id}/${decision}`]: () => answer }, [item], []);
    render(<ApprovalQueue />);
    const headline = item === AAPL ? 'Buy 10 AAPL' : 'Sell 1,500 MSFT';
    await userEvent.click(within(await screen.findByRole('group', { name: headline })).getByRole('button', { name: button }));

    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('alert')).toHaveClass('alert', 'ok');
    const post = wire.calls.find((c) => c.method === 'POST');
    expect(post?.body).toBeNull();
    // Reloaded at once: the trade has left the list.
    expect(queueLoads()).toBe(2);
    expect(screen.queryByRole('group')).toBeNull();
  });

  it('a double click sends one decision, with Approve and No disabled until it is answered', async () => {
    const answer = deferred<Response>();
    serve({ [`POST ${QUEUE}/a1/approve`]: () => answer.promise }, [AAPL]);
    render(<ApprovalQueue />);
    const item = await screen.findByRole('group', { name: 'Buy 10 AAPL' });
    const approve = within(item).getByRole('button', { name: 'Approve' });

    await userEvent.dblClick(approve);
    await userEvent.click(within(item).getByRole('button', { name: 'No' }));
    expect(decisions()).toEqual([`${QUEUE}/a1/approve`]);
    expect(approve).toBeDisabled();
    expect(within(item).getByRole('button', { name: 'No' })).toBeDisabled();

    loads = [() => json(200, [])];
    await act(async () => answer.resolve(json(200, { result: 'sent to the broker' })));
    expect(await screen.findByText('Bought 10 AAPL: sent to the broker.')).toBeInTheDocument();
    expect(decisions()).toHaveLength(1);
  });

  it('another trade can be decided while one is on its way', async () => {
    const slow = deferred<Response>();
    serve({ [`POST ${QUEUE}/a1/approve`]: () => slow.promise, [`POST ${QUEUE}/b2/reject`]: () => json(204) }, [AAPL, MSFT]);
    render(<ApprovalQueue />);
    await userEvent.click(within(await screen.findByRole('group', { name: 'Buy 10 AAPL' })).getByRole('button', { name: 'Approve' }));
    const other = within(row('Sell 1,500 MSFT')).getByRole('button', { name: 'No' });
    expect(other).toBeEnabled();
    await userEvent.click(other);
    expect(decisions()).toEqual([`${QUEUE}/a1/approve`, `${QUEUE}/b2/reject`]);
  });

  it('a refused decision shows the service sentence and reloads, so a trade it no longer holds goes away', async () => {
    serve({ [`POST ${QUEUE}/a1/approve`]: () => json(409, { detail: { error: 'kill_switch_engaged' } }) }, [AAPL, MSFT], [MSFT]);
    render(<ApprovalQueue />);
    await userEvent.click(within(await screen.findByRole('group', { name: 'Buy 10 AAPL' })).getByRole('button', { name: 'Approve' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The kill switch is on. Release it first.');
    expect(screen.getByRole('alert')).toHaveClass('err');
    expect(screen.queryByRole('group', { name: 'Buy 10 AAPL' })).toBeNull();
    expect(row('Sell 1,500 MSFT')).toBeInTheDocument();
  });

  it('an id goes into the path as one encoded segment', async () => {
    serve({ [`POST ${QUEUE}/x%2F..%3Fy/reject`]: () => json(204) }, [trade({ id: 'x/..?y' })]);
    render(<ApprovalQueue />);
    await userEvent.click(within(await screen.findByRole('group', { name: 'Buy 10 AAPL' })).getByRole('button', { name: 'No' }));
    expect(await screen.findByText('Skipped: buy AAPL.')).toBeInTheDocument();
    expect(decisions()).toEqual([`${QUEUE}/x%2F..%3Fy/reject`]);
  });
});

describe('the reasoning behind a trade', () => {
  it('opens one trade at a time and stays open by id across reloads while the trade is listed', async () => {
    serve({}, [AAPL, MSFT]);
    render(<ApprovalQueue />);
    await userEvent.click(within(await screen.findByRole('group', { name: 'Buy 10 AAPL' })).getByRole('button', { name: 'Why?' }));
    expect(within(row('Buy 10 AAPL')).getByRole('listitem')).toHaveTextContent('Signal. Closed above the 55-day high');
    expect(within(row('Buy 10 AAPL')).getByRole('button', { name: 'Hide why' })).toBeInTheDocument();

    await userEvent.click(within(row('Sell 1,500 MSFT')).getByRole('button', { name: 'Why?' }));
    expect(within(row('Buy 10 AAPL')).queryByRole('listitem')).toBeNull();
    expect(within(row('Sell 1,500 MSFT')).getByRole('listitem')).toHaveTextContent('Exit. Trend turned');

    loads = [() => json(200, [AAPL]), () => json(200, [MSFT, AAPL])];
    await poll();
    expect(screen.queryByRole('listitem')).toBeNull();
    await poll();
    expect(within(await screen.findByRole('group', { name: 'Sell 1,500 MSFT' })).getByRole('listitem')).toHaveTextContent('Exit. Trend turned');

    await userEvent.click(within(row('Sell 1,500 MSFT')).getByRole('button', { name: 'Hide why' }));
    expect(screen.queryByRole('listitem')).toBeNull();
  });

  it('shows service text as text, never as markup', async () => {
    serve({}, [trade({ reasoning: { steps: [{ title: '<b>x</b>', text: '<img src=x onerror=alert(1)>' }] } })]);
    render(<ApprovalQueue />);
    await userEvent.click(within(await screen.findByRole('group', { name: 'Buy 10 AAPL' })).getByRole('button', { name: 'Why?' }));
    expect(screen.getByRole('listitem')).toHaveTextContent('<b>x</b>. <img src=x onerror=alert(1)>');
    expect(screen.queryByRole('img')).toBeNull();
  });
});
