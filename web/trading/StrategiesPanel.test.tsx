import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { BrokerConnection, ExecutionQuality, ReadinessReport, Strategy, StrategyKindList } from '../../contract';
import { tradableConnection } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { deferred, json, text, type RecordedWire, type RouteHandler } from '../testing/wire';
import { StrategiesPanel } from './StrategiesPanel';

const KINDS: StrategyKindList = {
  warning: 'Past results do not predict future ones.',
  kinds: {
    morlesk_core: { title: 'Morlesk Core', daily: true, description: 'Layers that must all agree.' },
    trend_ema: { title: 'EMA crossover', daily: true, description: 'Two averages.' },
    intraday_momentum: { title: 'Intraday momentum (legacy)', daily: false, description: 'The older family.' },
  },
};

const conn = tradableConnection;

const PRACTICE = conn('p1', { label: 'Alpaca practice' });
const LIVE = conn('l1', { label: 'Alpaca live', provider: 'alpaca_live', real_money: true });

function strategy(changes: Partial<Strategy> = {}): Strategy {
  return {
    id: 's1',
    name: 'Core on tech',
    kind: 'morlesk_core',
    status: 'draft',
    version: 1,
    approval: 'ask',
    symbols: ['AAPL', 'MSFT'],
    allocation_pct: 20,
    connection_id: 'l1',
    last_backtest: null,
    ...changes,
  };
}

const QUALITY: ExecutionQuality = {
  strategy: { orders: 0, fill_rate_pct: null, avg_slippage_bps: null, median_seconds_to_fill: null, skipped_by_timing_rules: 0 },
  note: 'Fills as your broker reported them.',
};

const REPORT: ReadinessReport = {
  ready: false,
  passed: 1,
  total: 3,
  summary: 'Prove it on practice money first.',
  earliest_paper_completion: '2026-04-01',
  checks: [
    { id: 'a', group: 'operations', passed: true, title: 'Two-factor authentication is on', detail: 'Good.' },
    { id: 'b', group: 'out_of_sample', passed: false, title: 'Passed the safety gate', detail: 'Too few trades.' },
    { id: 'c', group: 'paper', passed: false, title: '20 practice days', detail: '0 so far.' },
    { id: 'd', group: 'elsewhere', passed: false, title: 'Not a known group', detail: '' },
  ],
};

interface Setup {
  strategies?: Strategy[] | (() => Strategy[]);
  connections?: BrokerConnection[];
  routes?: Record<string, RouteHandler>;
}

async function renderPanel({ strategies = [], connections = [PRACTICE, LIVE], routes = {} }: Setup = {}) {
  const go = vi.fn();
  const wire = signedInService({
    'GET /api/v1/strategies/kinds': () => json(200, KINDS),
    'GET /api/v1/strategies': () => json(200, typeof strategies === 'function' ? strategies() : strategies),
    'GET /api/v1/trading/execution-quality?days=30': () => json(200, QUALITY),
    'GET /api/v1/brokerages': () => json(200, connections),
    ...routes,
  });
  render(<StrategiesPanel go={go} />);
  await screen.findByText(KINDS.warning);
  return { wire, go };
}

const card = (name: string) => within(screen.getByRole('region', { name }));
const posts = (wire: RecordedWire) => wire.calls.filter((c) => c.method !== 'GET').map((c) => `${c.method} ${c.path}`);
const strategyLoads = (wire: RecordedWire) => wire.road().filter((r) => r === 'GET /api/v1/strategies').length;
const confirmAnswers = (answer: boolean) => vi.spyOn(window, 'confirm').mockReturnValue(answer);

describe('the new-strategy form', () => {
  it('loads kinds, strategies, execution quality and accounts together, in that order', async () => {
    const { wire } = await renderPanel();
    expect(wire.road().slice(0, 4)).toEqual([
      'GET /api/v1/strategies/kinds',
      'GET /api/v1/strategies',
      'GET /api/v1/trading/execution-quality?days=30',
      'GET /api/v1/brokerages',
    ]);
  });

  it('preselects the real-money account even when it comes second, and creates the draft with it', async () => {
    const { wire } = await renderPanel({ routes: { 'POST /api/v1/strategies': () => json(201, strategy()) } });
    const account = screen.getByLabelText<HTMLSelectElement>('Broker account');
    await waitFor(() => expect(account.value).toBe('l1'));
    expect([...account.options].map((o) => o.text)).toEqual(['Alpaca practice (broker practice account)', 'Alpaca live (real money)']);

    await userEvent.clear(screen.getByLabelText('Stocks to monitor (up to 30)'));
    await userEvent.type(screen.getByLabelText('Stocks to monitor (up to 30)'), 'aapl,, MSFT  nvda');
    await userEvent.type(screen.getByLabelText('Name'), 'Mine');
    await userEvent.click(screen.getByRole('button', { name: 'Create draft' }));

    await waitFor(() => expect(strategyLoads(wire)).toBe(2));
    expect(wire.calls.find((c) => c.method === 'POST')?.body).toEqual({
      name: 'Mine',
      kind: 'morlesk_core',
      symbols: ['aapl', 'MSFT', 'nvda'],
      params: { risk_per_trade_pct: 1, park_idle: 1, market_filter: 0 },
      allocation_pct: 20,
      connection_id: 'l1',
      approval: 'ask',
    });
    // Only the name is emptied; no notice for a created draft.
    expect(screen.getByLabelText<HTMLInputElement>('Name').value).toBe('');
    expect(screen.getByLabelText<HTMLInputElement>('Stocks to monitor (up to 30)').value).toBe('aapl,, MSFT  nvda');
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('offers the daily options only for daily kinds, and a legacy kind sends empty params', async () => {
    const { wire } = await renderPanel({ routes: { 'POST /api/v1/strategies': () => json(201, strategy()) } });
    const groups = [...screen.getByLabelText<HTMLSelectElement>('Strategy').querySelectorAll('optgroup')].map((g) => [
      g.label,
      [...g.querySelectorAll('option')].map((o) => o.textContent),
    ]);
    expect(groups).toEqual([
      ['Daily quantitative strategies', ['Morlesk Core', 'EMA crossover']],
      ['Intraday and rotation (legacy)', ['Intraday momentum (legacy)']],
    ]);
    await userEvent.selectOptions(screen.getByLabelText('Bet size per trade'), '3');
    await userEvent.click(screen.getByRole('checkbox', { name: /Only buy when the whole market is rising/ }));
    await userEvent.selectOptions(screen.getByLabelText('Strategy'), 'intraday_momentum');
    expect(screen.queryByRole('checkbox', { name: /Keep idle cash/ })).not.toBeInTheDocument();
    expect(screen.getByText('The older family.')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByLabelText<HTMLSelectElement>('Broker account').value).toBe('l1'));
    await userEvent.click(screen.getByRole('button', { name: 'Create draft' }));
    await waitFor(() => expect(wire.calls.some((c) => c.method === 'POST')).toBe(true));
    expect(wire.calls.find((c) => c.method === 'POST')?.body).toMatchObject({
      kind: 'intraday_momentum',
      name: 'Intraday momentum (legacy)',
      params: {},
    });
  });

  it('without a tradable account offers only "Connect a broker first", cannot create, and links to Brokers', async () => {
    const { wire, go } = await renderPanel({
      connections: [conn('x', { provider: 'paper', label: 'Practice account' }), conn('v', { can_trade: false })],
    });
    const account = screen.getByLabelText<HTMLSelectElement>('Broker account');
    expect([...account.options].map((o) => [o.value, o.text])).toEqual([['', 'Connect a broker first']]);
    expect(screen.getByRole('button', { name: 'Create draft' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Connect one under Brokers' }));
    expect(go).toHaveBeenCalledWith('brokers');
    expect(posts(wire)).toEqual([]);
  });

  it('when the kinds fail to load it says so and still sends the default kind, empty params and no name', async () => {
    const wire = signedInService({
      'GET /api/v1/strategies/kinds': () => json(500, { detail: 'Kinds are unavailable.' }),
      'GET /api/v1/strategies': () => json(200, []),
      'GET /api/v1/trading/execution-quality?days=30': () => json(200, QUALITY),
      'GET /api/v1/brokerages': () => json(200, [PRACTICE]),
      'POST /api/v1/strategies': () => json(201, strategy()),
    });
    render(<StrategiesPanel go={() => {}} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Kinds are unavailable.');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Create draft' })).toBeEnabled());
    await userEvent.click(screen.getByRole('button', { name: 'Create draft' }));
    await waitFor(() => expect(wire.calls.some((c) => c.method === 'POST')).toBe(true));
    const body = wire.calls.find((c) => c.method === 'POST')?.body;
    expect(body).toMatchObject({ kind: 'morlesk_core', params: {} });
    expect(body).not.toHaveProperty('name');
  });

  it('an unreadable kinds answer is said, offers no kinds and still creates the default kind without params', async () => {
    const wire = signedInService({
      'GET /api/v1/strategies/kinds': () => json(200, { kinds: ['morlesk_core'] }),
      'GET /api/v1/strategies': () => json(200, []),
      'GET /api/v1/trading/execution-quality?days=30': () => json(200, {}),
      'GET /api/v1/brokerages': () => json(200, [PRACTICE]),
      'POST /api/v1/strategies': () => json(201, strategy()),
    });
    render(<StrategiesPanel go={() => {}} />);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Create draft' })).toBeEnabled());
    expect(screen.getByLabelText<HTMLSelectElement>('Strategy').options).toHaveLength(0);
    // The kinds' notice, and the execution-quality card's own line for its empty answer.
    expect(await screen.findAllByText('The service sent an answer this app cannot read.')).toHaveLength(2);
    expect(screen.queryByText('No strategy orders yet.')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Create draft' }));
    await waitFor(() => expect(wire.calls.some((c) => c.method === 'POST')).toBe(true));
    expect(wire.calls.find((c) => c.method === 'POST')?.body).toMatchObject({ kind: 'morlesk_core', params: {}, connection_id: 'p1' });
  });
});

describe('an answer the panel cannot read', () => {
  const UNREADABLE = 'The service sent an answer this app cannot read.';

  it.each([
    ['an empty 200 answer', () => text(200, '', 'application/json'), UNREADABLE],
    ['an answer that is not a list', () => json(200, { detail: 'odd' }), UNREADABLE],
    ['a refusal', () => json(503, { detail: 'Strategies are unavailable.' }), 'Strategies are unavailable.'],
  ])('a strategy list load ending in %s is told, never shown as no strategies', async (_case, answer, sentence) => {
    await renderPanel({ routes: { 'GET /api/v1/strategies': answer } });
    expect(await screen.findByRole('alert')).toHaveTextContent(sentence);
    expect(screen.queryByText('No strategies yet. Create one above, backtest it, then start it.')).toBeNull();
  });

  it.each([
    ['an empty 200 answer', () => text(200, '', 'application/json'), UNREADABLE],
    ['a refusal', () => json(502, { detail: 'Fills are unavailable.' }), 'Fills are unavailable.'],
  ])('execution quality ending in %s is told, never shown as no orders', async (_case, answer, sentence) => {
    await renderPanel({ routes: { 'GET /api/v1/trading/execution-quality?days=30': answer } });
    expect(await screen.findByRole('alert')).toHaveTextContent(sentence);
    expect(screen.queryByText('No strategy orders yet.')).toBeNull();
  });
});

describe('strategy cards', () => {
  it('show the account, the backtest figures without Sharpe when it has none, and the gate reasons', async () => {
    await renderPanel({
      strategies: [
        strategy({
          approval: 'auto',
          last_backtest: {
            summary: { window: '', trades: 4, total_return: -0.0123, max_drawdown: 0.2, psr: 0.4, buy_and_hold_return: 0.05, caveat: 'No fees.' },
            gate: { passed: false, reasons: ['Too few trades.', 'Too deep a drop.'] },
          },
        }),
        strategy({ id: 's2', name: 'Orphan', connection_id: 'gone', status: 'active' }),
        strategy({ id: 's3', name: 'Practice one', connection_id: null }),
      ],
    });
    const first = card('Core on tech');
    expect(first.getByText('trades automatically')).toHaveClass('chip', 'warnc');
    const alert = first.getByText('Backtest').parentElement!;
    expect(alert).toHaveClass('alert', 'err');
    expect(alert).toHaveTextContent('Backtest: 4 trades · return -1.2% · max drawdown 20.0% · benchmark +5.0%');
    expect(alert).not.toHaveTextContent('Sharpe');
    expect(within(alert).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Too few trades.', 'Too deep a drop.']);
    expect(within(alert).getByText('No fees.')).toHaveClass('fine');
    await waitFor(() => expect(first.getByText('Alpaca live').tagName).toBe('B'));

    const orphan = card('Orphan');
    expect(orphan.getByText('active')).toHaveClass('chip', 'ok');
    expect(orphan.getByText(/AAPL, MSFT · 20% allocation · runs on/)).toHaveTextContent('runs on a broker connection');
    expect(orphan.queryByRole('button', { name: 'Delete' })).not.toBeInTheDocument();
    expect(orphan.getByRole('button', { name: 'Pause' })).toBeInTheDocument();
    expect(card('Practice one').getByText('practice account')).toBeInTheDocument();
    expect(card('Practice one').getByText('No backtest for this version yet. Starting needs a fresh one.')).toBeInTheDocument();
  });

  it('shows Sharpe and the chance it is above zero when the backtest has a Sharpe ratio', async () => {
    await renderPanel({
      strategies: [
        strategy({
          last_backtest: {
            summary: { window: '2025-2026', trades: 30, total_return: 0.18, max_drawdown: 0.06, sharpe: 1.876, psr: 0.9699, buy_and_hold_return: 0.66 },
            gate: { passed: true, reasons: [] },
          },
        }),
      ],
    });
    const alert = card('Core on tech').getByText('2025-2026').parentElement!;
    expect(alert).toHaveClass('alert', 'info');
    expect(alert).toHaveTextContent('2025-2026: 30 trades · return +18.0% · max drawdown 6.0% · Sharpe 1.88 · P(Sharpe>0) 97% · benchmark +66.0%');
  });
});

describe('starting a strategy', () => {
  const notReady = (canOverride: boolean) => () =>
    json(409, { detail: { error: 'not_ready_for_live', failed: ['20 practice days', 'At least 5 practice trades'], can_override: canOverride } });

  it('asks before starting unproven on real money, and resends with accept_unproven when accepted', async () => {
    const ask = confirmAnswers(true);
    let started = false;
    const { wire } = await renderPanel({
      strategies: () => [strategy({ status: started ? 'active' : 'draft' })],
      routes: {
        'POST /api/v1/strategies/s1/activate': (call) => {
          if ((call.body as { accept_unproven?: boolean } | null)?.accept_unproven !== true) return notReady(true)();
          started = true;
          return json(200, strategy({ status: 'active' }));
        },
      },
    });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Start' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Strategy is live on your broker. It checks completed daily bars once per trading day, and the risk engine reviews every order.',
    );
    expect(ask.mock.calls[0]?.[0]).toContain('It is still failing:\n\n- 20 practice days\n- At least 5 practice trades\n\n');
    expect(wire.calls.filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([null, { accept_unproven: true }]);
    await card('Core on tech').findByRole('button', { name: 'Pause' });
  });

  it('a declined question sends nothing more, reloads nothing and says it was not started', async () => {
    confirmAnswers(false);
    const { wire } = await renderPanel({ strategies: [strategy()], routes: { 'POST /api/v1/strategies/s1/activate': notReady(true) } });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Start' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Not started. It keeps building its practice track record until it passes on its own.',
    );
    expect(posts(wire)).toEqual(['POST /api/v1/strategies/s1/activate']);
    expect(strategyLoads(wire)).toBe(1);
    expect(card('Core on tech').getByRole('button', { name: 'Start' })).toBeEnabled();
  });

  it('a refusal without the override asks nothing and shows the sentence, then reloads', async () => {
    const ask = confirmAnswers(true);
    const { wire } = await renderPanel({ strategies: [strategy()], routes: { 'POST /api/v1/strategies/s1/activate': notReady(false) } });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Start' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Not ready for real money. Still failing: 20 practice days; At least 5 practice trades');
    expect(ask).not.toHaveBeenCalled();
    await waitFor(() => expect(strategyLoads(wire)).toBe(2));
  });

  it('a practice strategy that starts says it runs on the practice account', async () => {
    await renderPanel({
      strategies: [strategy({ connection_id: null })],
      routes: { 'POST /api/v1/strategies/s1/activate': () => json(200, strategy({ status: 'active' })) },
    });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Start' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Strategy is running on the practice account. It checks completed daily bars once per trading day.',
    );
  });
});

describe('the shared busy key', () => {
  it.each([
    ['Backtest (out of sample)', 'POST /api/v1/strategies/s1/backtest', 'Testing...'],
    ['Start', 'POST /api/v1/strategies/s1/activate', 'Start'],
    ['Evaluate active strategies now', 'POST /api/v1/strategies/run-once', 'Evaluating...'],
  ])('while %s runs the other gated buttons wait, and a failure clears the key', async (label, route, busyLabel) => {
    const late = deferred<Response>();
    const { wire } = await renderPanel({ strategies: [strategy()], routes: { [route]: () => late.promise } });
    const gated = () => [
      card('Core on tech').getByRole('button', { name: /^(Backtest \(out of sample\)|Testing\.\.\.)$/ }),
      card('Core on tech').getByRole('button', { name: 'Start' }),
      screen.getByRole('button', { name: /^(Evaluate active strategies now|Evaluating\.\.\.)$/ }),
    ];
    const button = label === 'Evaluate active strategies now' ? screen.getByRole('button', { name: label }) : card('Core on tech').getByRole('button', { name: label });
    await userEvent.click(button);
    await userEvent.click(button);
    expect(screen.getAllByRole('button', { name: busyLabel }).length).toBeGreaterThan(0);
    for (const b of gated()) expect(b).toBeDisabled();
    // Not gated: they may run meanwhile.
    expect(card('Core on tech').getByRole('button', { name: 'Live readiness' })).toBeEnabled();
    expect(card('Core on tech').getByRole('button', { name: 'Delete' })).toBeEnabled();

    late.resolve(json(500, { detail: 'The engine is busy.' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The engine is busy.');
    for (const b of gated()) expect(b).toBeEnabled();
    expect(posts(wire)).toEqual([route]);
  });
});

describe('approval mode, readiness, deleting and evaluating', () => {
  it('only the switch to automatic asks; both say what changed', async () => {
    const ask = confirmAnswers(true);
    let mode: 'ask' | 'auto' = 'ask';
    const { wire } = await renderPanel({
      strategies: () => [strategy({ approval: mode })],
      routes: {
        'POST /api/v1/strategies/s1/approval': (call) => {
          mode = (call.body as { mode: 'ask' | 'auto' }).mode;
          return json(200, strategy({ approval: mode }));
        },
      },
    });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Switch to: trade automatically' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('"Core on tech" now trades automatically.');
    expect(ask).toHaveBeenCalledWith('Let "Core on tech" buy and sell on its own, without asking you each time? You can switch back any time.');

    await userEvent.click(await card('Core on tech').findByRole('button', { name: 'Switch to: ask me first' }));
    expect(await screen.findByText('"Core on tech" now asks you before every trade.')).toBeInTheDocument();
    expect(ask).toHaveBeenCalledTimes(1);
    expect(wire.calls.filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([{ mode: 'auto' }, { mode: 'ask' }]);
  });

  it('declining the switch to automatic sends nothing', async () => {
    confirmAnswers(false);
    const { wire } = await renderPanel({ strategies: [strategy()] });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Switch to: trade automatically' }));
    expect(posts(wire)).toEqual([]);
  });

  it('readiness shows the report by group and the second press hides it without asking again', async () => {
    const { wire } = await renderPanel({
      strategies: [strategy()],
      routes: { 'GET /api/v1/strategies/s1/readiness': () => json(200, REPORT) },
    });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Live readiness' }));
    const verdict = await screen.findByText('NOT READY for real money');
    expect(verdict.parentElement).toHaveTextContent(
      'NOT READY for real money · 1/3 checks passed. Prove it on practice money first. Earliest date the practice period can complete: 2026-04-01.',
    );
    const headings = card('Core on tech').getAllByRole('heading', { level: 4 }).map((h) => h.textContent);
    expect(headings).toEqual(['Out-of-sample backtest', 'Practice track record', 'Operations']);
    expect(screen.getByText('Two-factor authentication is on').closest('.pitem')).toHaveClass('ok');
    expect(screen.getByText('Passed the safety gate').closest('.pitem')).toHaveClass('bad');
    expect(screen.queryByText('Not a known group')).not.toBeInTheDocument();

    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Hide readiness' }));
    expect(screen.queryByText('NOT READY for real money')).not.toBeInTheDocument();
    expect(wire.road().filter((r) => r.endsWith('/readiness'))).toHaveLength(1);
  });

  it('a shown readiness report is fetched again after a new backtest', async () => {
    let backtested = false;
    await renderPanel({
      strategies: [strategy()],
      routes: {
        'GET /api/v1/strategies/s1/readiness': () =>
          json(200, backtested ? { ...REPORT, passed: 2, summary: 'After the new backtest.' } : REPORT),
        'POST /api/v1/strategies/s1/backtest': () => {
          backtested = true;
          return json(200, strategy());
        },
      },
    });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Live readiness' }));
    await screen.findByText(/Prove it on practice money first/);
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Backtest (out of sample)' }));
    expect(await screen.findByText(/After the new backtest\./)).toBeInTheDocument();
    expect(screen.queryByText(/Prove it on practice money first/)).not.toBeInTheDocument();
  });

  it('deletes without asking and reloads', async () => {
    const ask = confirmAnswers(true);
    let list = [strategy()];
    const { wire } = await renderPanel({
      strategies: () => list,
      routes: {
        'DELETE /api/v1/strategies/s1': () => {
          list = [];
          return json(204);
        },
      },
    });
    await userEvent.click(card('Core on tech').getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('No strategies yet. Create one above, backtest it, then start it.')).toBeInTheDocument();
    expect(ask).not.toHaveBeenCalled();
    expect(posts(wire)).toEqual(['DELETE /api/v1/strategies/s1']);
  });

  it('an evaluation reports each result in order', async () => {
    await renderPanel({
      routes: {
        'POST /api/v1/strategies/run-once': () =>
          json(200, { results: [{ symbol: 'AAPL', action: 'enter', state: 'awaiting_approval' }, { skipped: 'market_closed', note: 'x' }] }),
      },
    });
    await userEvent.click(screen.getByRole('button', { name: 'Evaluate active strategies now' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('AAPL: enter (awaiting_approval) · skipped: market closed');
  });

  it('execution quality with no orders says so beside its note; with orders it shows four tiles', async () => {
    await renderPanel();
    expect(await screen.findByText('No strategy orders yet.')).toBeInTheDocument();
    expect(screen.getByText('Fills as your broker reported them.')).toHaveClass('fine');
  });

  it('execution quality tiles show the numbers as sent and n/a without a unit', async () => {
    const quality: ExecutionQuality = {
      strategy: { orders: 4, fill_rate_pct: 75, avg_slippage_bps: null, median_seconds_to_fill: 12.5, skipped_by_timing_rules: 1 },
      note: 'n',
    };
    await renderPanel({ routes: { 'GET /api/v1/trading/execution-quality?days=30': () => json(200, quality) } });
    await screen.findByText('75%');
    const tiles = [...document.querySelectorAll('.kpi')].map((k) => [k.querySelector('.l')?.textContent, k.querySelector('.v')?.textContent]);
    expect(tiles).toEqual([
      ['Fill rate', '75%'],
      ['Avg slippage', 'n/a'],
      ['Median time to fill', '12.5s'],
      ['Skipped by timing rules', '1'],
    ]);
  });
});
