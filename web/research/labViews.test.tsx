import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { BacktestMetrics } from '../../contract';
import { TOKENS, charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { backtestResult, comparison, correlationResult, labMetrics, labTrade, monteCarlo, walkForwardResult } from '../testing/labRecords';
import { BacktestResultView } from './BacktestResultView';
import { ComparisonView } from './ComparisonView';
import { CorrelationView } from './CorrelationView';
import { EdgeVerdictBox } from './EdgeVerdictBox';
import { MetricsGrid } from './MetricsGrid';
import { MonteCarloView } from './MonteCarloView';
import { WalkForwardView } from './WalkForwardView';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();

/** Label → [value, sub-line] of every tile shown. */
function tiles(): Record<string, [string, string | null]> {
  const out: Record<string, [string, string | null]> = {};
  for (const tile of document.querySelectorAll('.kpi')) {
    out[tile.querySelector('.l')!.textContent!] = [tile.querySelector('.v')!.textContent!, tile.querySelector('.s')?.textContent ?? null];
  }
  return out;
}

const bench = { total_return: 0.05, sharpe: 0.8, max_drawdown: -0.12, alpha_annual: 0.02, information_ratio: 0.3 };

describe('metrics grid', () => {
  it.each<[string, Partial<BacktestMetrics>, Record<string, [string, string | null] | undefined>]>([
    [
      'without a benchmark: CAGR and annualized, no beta tile',
      {},
      { 'Total return': ['+12.3%', 'CAGR +8.0%'], 'Sharpe ratio': ['1.23', 'annualized'], 'Beta / alpha': undefined },
    ],
    [
      'with a benchmark but no beta: the sub-lines name it, still no beta tile',
      { benchmark: bench },
      { 'Total return': ['+12.3%', 'benchmark +5.0%'], 'Sharpe ratio': ['1.23', 'benchmark 0.80'], 'Beta / alpha': undefined },
    ],
    ['with a beta: the beta / alpha tile', { benchmark: { ...bench, beta: 0.9 } }, { 'Beta / alpha': ['0.90 / +2.0%', 'info ratio 0.30'] }],
    ['profit factor null', { profit_factor: null }, { 'Profit factor': ['n/a', 'gross win / gross loss'] }],
    ['a single trial', { trials: 1 }, { 'Prob. Sharpe > 0': ['81%', 'single trial'] }],
    ['several trials', { trials: 9, dsr: 0.614 }, { 'Prob. Sharpe > 0': ['81%', 'deflated: 61% (9 trials)'] }],
    ['no costs: no costs tile', {}, { 'Costs paid': undefined }],
    ['costs paid', { costs_paid: 1234.6 }, { 'Costs paid': ['$1,235', 'exposure 42%'] }],
    [
      'the fixed tiles',
      { max_drawdown: -0.087 },
      {
        'Sortino ratio': ['1.90', 'downside risk only'],
        'Max drawdown': ['-8.7%', '41 days under water'],
        'Win rate': ['56%', '18 trades'],
        'Avg trade': ['+0.61%', '6 bars held'],
      },
    ],
  ])('%s', (_name, over, expected) => {
    render(<MetricsGrid m={labMetrics(over)} />);
    const shown = tiles();
    for (const [label, value] of Object.entries(expected)) expect(shown[label], label).toEqual(value);
  });

  it('colours the return by sign and the drawdown always down', () => {
    render(<MetricsGrid m={labMetrics({ total_return: -0.02, avg_trade_return: 0 })} />);
    expect(screen.getByText('-2.0%')).toHaveClass('down');
    expect(screen.getByText('-8.7%')).toHaveClass('down');
    expect(screen.getByText('+0.00%')).not.toHaveClass('up');
  });
});

describe('edge verdict box', () => {
  it.each([
    ['evidence', 'Statistical evidence of an edge on this sample'],
    ['weak', 'Weak evidence'],
    ['none', 'No evidence of an edge'],
    ['astrological', null],
  ])('level %s', (level, headline) => {
    const { container } = render(<EdgeVerdictBox v={{ level, summary: 'The summary.', reasons: ['one', 'two'] }} />);
    const box = container.firstElementChild!;
    expect(box).toHaveClass('verdict', level);
    expect(box.querySelector('b')?.textContent ?? null).toBe(headline);
    expect(within(box as HTMLElement).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['one', 'two']);
  });

  it('draws no list without reasons', () => {
    render(<EdgeVerdictBox v={{ level: 'none', summary: 'Nothing.', reasons: [] }} />);
    expect(screen.queryByRole('list')).toBeNull();
  });
});

const bodyRows = (name: string) => within(screen.getByRole('region', { name })).getAllByRole('row').filter((r) => !r.classList.contains('spacer')).slice(1);

describe('backtest result view', () => {
  it('lists trades newest first with a count chip and the exits', () => {
    render(<BacktestResultView bt={backtestResult()} />);
    const rows = bodyRows('Trades');
    expect(rows.map((r) => r.querySelector('b')!.textContent)).toEqual(['NEW', 'MID', 'OLD']);
    const mid = within(rows[1]!).getAllByRole('cell').map((c) => c.textContent);
    expect(mid).toEqual(['MID', '2026-01-05', '2026-01-09', '40', '180.50', '185.25', '-$12.50', '-0.31%', 'stop']);
    expect(screen.getByText('3 shown')).toHaveClass('chip');
    expect(screen.getByText('exits: stop 5 · signal 13')).toHaveClass('fine');
    expect(screen.getByText('-$12.50')).toHaveClass('down');
  });

  it('with no trades counts 0 and draws an empty table', () => {
    render(<BacktestResultView bt={backtestResult({ trades: [], metrics: labMetrics({ exits: {} }) })} />);
    expect(screen.getByText('0 shown')).toBeInTheDocument();
    expect(bodyRows('Trades')).toEqual([]);
  });

  it('draws equity against the dashed benchmark, and the drawdown on a percent axis', () => {
    render(<BacktestResultView bt={backtestResult()} />);
    const [equity, drawdown] = charts;
    expect(equity!.series.map((s) => [s.kind, s.options.title])).toEqual([
      ['Area', 'Strategy'],
      ['Line', 'Benchmark (SPY)'],
    ]);
    expect(equity!.series[1]!.options.color).toBe(TOKENS['--c7']);
    expect(drawdown!.series[0]!.options).toMatchObject({ lineColor: TOKENS['--bad'] });
    expect(drawdown!.series[0]!.data.map((d) => d.value)).toEqual([-0, -0.01, -0.02, -0.03, -0.04]);
  });

  it('curves of fewer than two points show the empty text instead of a chart', () => {
    render(<BacktestResultView bt={backtestResult({ equity_curve: [{ t: '2026-01-05', equity: 1 }], benchmark_curve: undefined, drawdown_curve: [] })} />);
    expect(screen.getAllByText('Not enough data points to draw a chart yet.')).toHaveLength(2);
    expect(charts).toEqual([]);
  });

  it.each([
    ['missing', undefined, null],
    ['without warnings', { AAPL: { warnings: [] } }, null],
    ['with warnings', { AAPL: { warnings: [] }, MSFT: { warnings: ['gap a.', 'gap b.'] }, JPM: { warnings: ['odd.'] } }, 'Data quality: MSFT: gap a. gap b. JPM: odd.'],
  ])('data quality %s', (_name, data_quality, alert) => {
    const { container } = render(<BacktestResultView bt={backtestResult({ data_quality })} />);
    expect(container.querySelector('.alert.warn')?.textContent ?? null).toBe(alert);
  });

  it('draws only the rows near the view of a 5,000-trade table, following the scroll', () => {
    const trades = Array.from({ length: 5000 }, (_, i) => labTrade({ symbol: `S${i}` }));
    render(<BacktestResultView bt={backtestResult({ trades })} />);
    const box = screen.getByRole('region', { name: 'Trades' });
    const first = bodyRows('Trades');
    expect(first[0]!.querySelector('b')!.textContent).toBe('S4999');
    expect(first.length).toBeLessThan(100);

    box.scrollTop = 34 * 3000;
    fireEvent.scroll(box);
    const symbols = bodyRows('Trades').map((r) => r.querySelector('b')!.textContent);
    expect(symbols).toContain(`S${4999 - 3000}`);
    expect(symbols).not.toContain('S4999');
    const spacers = box.querySelectorAll<HTMLElement>('tr.spacer td');
    const spacerHeight = [...spacers].reduce((a, td) => a + parseFloat(td.style.height), 0);
    expect(spacerHeight + symbols.length * 34).toBe(5000 * 34);
  });
});

describe('walk-forward view', () => {
  it('shows one verdict, the three segments and the test period without a second summary', () => {
    render(<WalkForwardView wf={walkForwardResult()} />);
    expect(document.querySelectorAll('.verdict')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: 'Test-period equity curve' })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Equity curve' })).toBeNull();
    const table = screen.getByRole('columnheader', { name: 'Segment' }).closest('table')!;
    const rows = within(table).getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));
    expect(rows.map((r) => r.slice(0, 3))).toEqual([
      ['Train (parameters chosen here)', '2025-01-02 to 2025-08-01', '+20.0%'],
      ['Validation', '2025-08-04 to 2025-10-10', '+1.0%'],
      ['Test (never seen)', '2025-10-13 to 2025-12-31', '-3.0%'],
    ]);
    expect(screen.getByText('trend_len=75, rsi_entry=40')).toBeInTheDocument();
    expect(screen.getByText('-1.25')).toHaveClass('down');
    expect(screen.getByText('Train-to-validation rank agreement').nextElementSibling).toHaveTextContent(/^n\/a \(near 0/);
  });
});

describe('comparison view', () => {
  it('keeps the service order, writes n/a for a missing profit factor and chips by level', () => {
    render(<ComparisonView cmp={comparison({ rows: comparison().rows.map((r, i) => (i === 0 ? { ...r, metrics: { ...r.metrics, benchmark: bench } } : r)) })} />);
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows.map((r) => within(r).getAllByRole('cell')[0]!.textContent)).toEqual(['EMA crossover', 'Morlesk Core', 'RSI mean reversion', 'Benchmark (buy and hold)']);
    expect(within(rows[1]!).getAllByRole('cell')[7]).toHaveTextContent('n/a');
    expect(rows.slice(0, 3).map((r) => r.querySelector('.chip')!.className)).toEqual(['chip ok', 'chip warnc', 'chip']);
    expect(within(rows[3]!).getAllByRole('cell').map((c) => c.textContent)).toEqual(['Benchmark (buy and hold)', '+5.0%', '0.80', '', '-12.0%', '']);
    expect(screen.getByText(/^Default parameters\. In-sample comparison: picking the winner/)).toHaveClass('fine');
    expect(charts[0]!.series.map((s) => [s.options.title, s.options.color])).toEqual([
      ['EMA crossover', TOKENS['--c1']],
      ['Morlesk Core', TOKENS['--c2']],
      ['RSI mean reversion', TOKENS['--c3']],
      ['Benchmark', TOKENS['--c7']],
    ]);
  });

  it('has no benchmark row when the first row carries no benchmark', () => {
    render(<ComparisonView cmp={comparison()} />);
    expect(screen.queryByText('Benchmark (buy and hold)')).toBeNull();
  });
});

describe('Monte Carlo view', () => {
  it('shows the percentiles, the chance of a loss and the single run', () => {
    render(<MonteCarloView mc={monteCarlo()} />);
    expect(screen.getByRole('heading', { name: 'Monte Carlo: 1000 resampled histories' })).toBeInTheDocument();
    expect(tiles()).toEqual({
      'Return, 5th pct': ['-8.0%', null],
      'Return, 25th pct': ['+1.0%', null],
      'Return, 50th pct': ['+5.0%', null],
      'Return, 75th pct': ['+9.0%', null],
      'Return, 95th pct': ['+17.0%', null],
      'Chance of a loss': ['21%', null],
      'Drawdown, median': ['-9.0%', null],
      'Drawdown, bad case (5th)': ['-19.0%', null],
    });
    expect(screen.getByText(/^Bootstrap of daily returns\. Shows how much .* Actual backtest return: \+5\.2%\.$/)).toBeInTheDocument();
  });

  it('a note replaces the figures', () => {
    render(<MonteCarloView mc={monteCarlo({ note: 'Too few trades.', total_return: undefined, prob_loss: undefined, max_drawdown: undefined })} />);
    expect(screen.getByText('Too few trades.')).toHaveClass('muted');
    expect(document.querySelectorAll('.kpi')).toHaveLength(0);
    expect(screen.queryByText(/Actual backtest return/)).toBeNull();
  });
});

describe('correlation view', () => {
  it('draws the heat map with the average over the common days', () => {
    render(<CorrelationView corr={correlationResult()} />);
    expect(screen.getAllByText('0.35')).toHaveLength(2);
    expect(screen.getByText(/^Average pairwise correlation 0\.35 over 250 common days\. Highly correlated/)).toHaveClass('muted');
    expect(screen.getByText('Pearson on daily returns')).toHaveClass('fine');
  });

  it('a note replaces the matrix', () => {
    render(<CorrelationView corr={correlationResult({ note: 'Needs two symbols.' })} />);
    expect(screen.getByText('Needs two symbols.')).toHaveClass('muted');
    expect(screen.queryByRole('table')).toBeNull();
  });
});
