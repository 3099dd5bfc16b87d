import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { PerformanceReport, StrategyResults, TrackRecord } from '../../contract';
import { charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { performanceReport } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { deferred, json } from '../testing/wire';
import { drawdowns } from './results';
import { ResultsPage } from './ResultsPage';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();

/** The first render of a file with charts can take a while on a busy machine. */
const SLOW = { timeout: 5000 };

const curve = (values: number[]) => values.map((equity, i) => ({ day: `2026-03-${String(i + 2).padStart(2, '0')}`, equity }));

function trackRecord(changes: Partial<TrackRecord> = {}): TrackRecord {
  return {
    scored: 48,
    pending: 12,
    base_rate_up: 0.54,
    by_provider: {
      technicals: { hit_rate: 0.58, scored: 40, reliable: true },
      news: { hit_rate: 0.5, scored: 8, reliable: false },
    },
    caveat: 'Hit rates this small move a lot with a few more reports.',
    ...changes,
  };
}

function strategyRow(changes: Partial<StrategyResults>): StrategyResults {
  return { ...performanceReport().by_strategy[0]!, ...changes };
}

function showPage(report: PerformanceReport | Response = performanceReport(), track: TrackRecord | Response = trackRecord()) {
  const go = vi.fn();
  const wire = signedInService({
    'GET /api/v1/quant/performance': () => (report instanceof Response ? report : json(200, report)),
    'GET /api/v1/research/track-record': () => (track instanceof Response ? track : json(200, track)),
  });
  const view = render(<ResultsPage go={go} />);
  return { ...view, go, wire };
}

const tile = (label: string) => screen.getByTitle(label).parentElement as HTMLElement;
const valueOf = (label: string) => tile(label).querySelector('.v') as HTMLElement;
const subOf = (label: string) => tile(label).querySelector('.s');
const card = (heading: string) => screen.getByRole('heading', { name: heading }).closest('section') as HTMLElement;
/** The definition beside a term of a key-value list. */
const definitionOf = (term: string) => screen.getByText(term, { selector: 'dt' }).nextElementSibling?.textContent;

describe('drawdowns', () => {
  it.each([
    ['a dip and a new high', [100, 110, 99, 121], [0, 0, -0.1, 0]],
    ['falls under two peaks', [100, 80, 120, 90], [0, -0.2, 0, -0.25]],
    ['a curve that only rises', [100, 101, 130], [0, 0, 0]],
    ['a curve that starts at zero', [0, 100, 50], [0, 0, -0.5]],
    ['a curve that falls to zero and below', [100, 0, -20], [0, -1, -1.2]],
    ['a curve that is never above zero', [0, -10, -5], [0, 0, 0]],
  ])('%s', (_case, values, expected) => {
    const result = drawdowns(curve(values));
    expect(result.map((p) => p.day)).toEqual(curve(values).map((p) => p.day));
    result.forEach((p, i) => {
      expect(Number.isFinite(p.drawdown)).toBe(true);
      expect(p.drawdown).toBeCloseTo(expected[i]!, 10);
    });
  });
});

describe('Results', () => {
  it('shows the measured figures and draws the account value with its drawdown', async () => {
    showPage(performanceReport({ equity_curve: curve([100, 80, 120, 90]) }));
    expect(await screen.findByText('Measured, not modelled.', {}, SLOW)).toBeInTheDocument();
    expect(valueOf('Return')).toHaveTextContent('+2.50%');
    expect(valueOf('Return')).toHaveClass('up');
    expect(subOf('Return')).toHaveTextContent('4 daily snapshots');
    expect(valueOf('Max drawdown')).toHaveTextContent('-1.38%');
    expect(valueOf('Win rate')).toHaveTextContent('67%');
    expect(subOf('Win rate')).toHaveTextContent('profit factor 2.40');
    expect(valueOf('Realized P&L')).toHaveClass('up');

    expect(screen.getByRole('heading', { name: 'Drawdown' })).toBeInTheDocument();
    // Charts are drawn by effects, after the figures are on screen.
    await waitFor(() => expect(charts).toHaveLength(2));
    const [value, drawdown] = charts.map((c) => c.series[0]!);
    expect(value!.kind).toBe('Area');
    expect(value!.data.map((d) => d.value)).toEqual([100, 80, 120, 90]);
    expect(drawdown!.kind).toBe('Area');
    expect(drawdown!.options.color ?? drawdown!.options.lineColor).toBe('#aa0000');
    expect(drawdown!.data.map((d) => d.time)).toEqual(curve([1, 2, 3, 4]).map((p) => p.day));
    expect(drawdown!.data.map((d) => d.value as number)).toEqual([0, expect.closeTo(-0.2, 10), 0, -0.25]);
    expect(screen.getByRole('figure', { name: 'Chart: Drawdown' })).toBeInTheDocument();
  });

  it('a curve of one point draws no chart and no drawdown', async () => {
    showPage(performanceReport({ equity_curve: curve([100]) }));
    expect(await screen.findByText('Not enough data points to draw a chart yet.')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Drawdown' })).not.toBeInTheDocument();
    expect(charts).toHaveLength(0);
  });

  it('missing return and drawdown read n/a, and the drawdown keeps its colour', async () => {
    showPage(performanceReport({ equity_stats: { days: 1, sharpe: null } }));
    await screen.findByText('Measured, not modelled.', {}, SLOW);
    expect(valueOf('Return')).toHaveTextContent('n/a');
    expect(valueOf('Return')).not.toHaveClass('up');
    expect(valueOf('Max drawdown')).toHaveTextContent('n/a');
    expect(valueOf('Max drawdown')).toHaveClass('down');
    expect(valueOf('Sharpe (daily, annualized)')).toHaveTextContent('n/a');
  });

  it.each([
    [59, 'too few days to trust'],
    [60, ''],
  ])('with %i days the Sharpe ratio reads "%s" under it', async (days, sub) => {
    showPage(performanceReport({ equity_stats: { days, total_return: 0.1, max_drawdown: -0.05, sharpe: 1.234 } }));
    await screen.findByText('Measured, not modelled.', {}, SLOW);
    expect(valueOf('Sharpe (daily, annualized)')).toHaveTextContent('1.23');
    expect(subOf('Sharpe (daily, annualized)')?.textContent).toBe(sub);
  });

  it('the snapshot remark and the report note are shown', async () => {
    showPage(performanceReport({ equity_stats: { ...performanceReport().equity_stats, note: 'No snapshot on 2026-03-03' } }));
    expect(await screen.findByText('No snapshot on 2026-03-03. One snapshot is stored per day while the background worker runs.')).toBeInTheDocument();
    expect(screen.getByText('Figures come from fills on the practice account.')).toBeInTheDocument();
  });

  it('a strategy without trades reads n/a where a figure needs trades', async () => {
    showPage(
      performanceReport({
        by_strategy: [
          strategyRow({ name: 'Idle one', status: 'paused', trades: 0, realized_pnl: 0, win_rate: 0, avg_return: 0, profit_factor: null, t_stat: 0.5 }),
          strategyRow({ name: 'Busy one', profit_factor: null, t_stat: null, realized_pnl: -120, avg_return: -0.004 }),
        ],
      }),
    );
    const rows = within(await screen.findByRole('table')).getAllByRole('row').slice(1);
    expect(rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent))).toEqual([
      ['Idle one', 'morlesk_core', 'paused', '0', 'n/a', 'n/a', 'n/a', 'n/a', '0.50'],
      ['Busy one', 'morlesk_core', 'active', '3', expect.stringContaining('120.00'), '67%', 'n/a', '-0.40%', 'n/a'],
    ]);
    expect(within(rows[0]!).getByText('paused')).toHaveClass('chip');
    expect(within(rows[0]!).getByText('paused')).not.toHaveClass('ok');
    expect(within(rows[1]!).getByText('active')).toHaveClass('chip', 'ok');
    expect(rows[1]!.querySelectorAll('td')[4]).toHaveClass('down');
  });

  it('no strategies: the empty block, and "Manage strategies" leads to My bot', async () => {
    const { go } = showPage(performanceReport({ by_strategy: [] }));
    expect(await screen.findByText('No strategies yet.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Manage strategies' }));
    expect(go).toHaveBeenCalledWith('sim');
  });

  it('lists decisions in the map order with evaluations in words, and rejection codes in words', async () => {
    showPage(performanceReport({ decisions_30d: { none: 4, enter: 1 }, risk_rejections: { outside_trading_window: 2 } }));
    await screen.findByText('enter');
    const decisions = card('Decisions, last 30 days');
    expect([...decisions.querySelectorAll('dt')].map((dt) => dt.textContent)).toEqual(['evaluated, no signal', 'enter', 'outside trading window']);
    expect([...decisions.querySelectorAll('dd')].map((dd) => dd.textContent)).toEqual(['4', '1', '2']);
  });

  it('empty decision and rejection maps say so', async () => {
    showPage(performanceReport({ decisions_30d: {}, risk_rejections: {} }));
    expect(await screen.findByText('No automated decisions yet.')).toBeInTheDocument();
    expect(screen.getByText('None.')).toBeInTheDocument();
  });

  it('the track record marks the providers with too few scores', async () => {
    showPage();
    expect(await screen.findByText('technicals hit rate')).toBeInTheDocument();
    expect(definitionOf('Scored / pending')).toBe('48 / 12');
    expect(definitionOf('Share of stocks that rose anyway')).toBe('54%');
    expect(definitionOf('technicals hit rate')).toBe('58% over 40 ');
    expect(definitionOf('news hit rate')).toBe('50% over 8 (too few to be reliable)');
    expect(screen.getByText('Hit rates this small move a lot with a few more reports.')).toBeInTheDocument();
  });

  it.each([
    ['failed', json(500, { detail: 'Internal server error' })],
    ['unreadable', json(200, { scored: 'many' })],
  ])('a %s track record keeps its placeholder while the report shows', async (_case, answer) => {
    showPage(performanceReport(), answer);
    await screen.findByText('Measured, not modelled.', {}, SLOW);
    const track = card('Signal track record');
    expect(track.querySelector('.skel')).not.toBeNull();
    expect(within(track).queryByText('Scored / pending')).not.toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it.each([
    ['a refusal', json(503, { detail: 'The results are being recomputed.' }), 'The results are being recomputed.'],
    ['an answer without figures', json(200, {}), 'The service sent an answer this app cannot read.'],
    ['a curve with a point that is not a number', json(200, performanceReport({ equity_curve: [{ day: '2026-03-02', equity: 'lots' as unknown as number }] })), 'The service sent an answer this app cannot read.'],
  ])('%s replaces the page with its error, even with the track record in', async (_case, answer, text) => {
    showPage(answer);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByText('Signal track record')).not.toBeInTheDocument();
    expect(screen.queryByText('Measured, not modelled.')).not.toBeInTheDocument();
  });

  it('shows a placeholder until the report arrives', async () => {
    const late = deferred<Response>();
    signedInService({
      'GET /api/v1/quant/performance': () => late.promise,
      'GET /api/v1/research/track-record': () => json(200, trackRecord()),
    });
    const { container } = render(<ResultsPage go={() => {}} />);
    expect(container.querySelector('.skel')).not.toBeNull();
    late.resolve(json(200, performanceReport()));
    expect(await screen.findByText('Measured, not modelled.', {}, SLOW)).toBeInTheDocument();
  });
});
