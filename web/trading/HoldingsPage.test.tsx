import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { PortfolioRisk, PortfolioRiskFigures, PracticePortfolio, PracticePosition, WalletAccount } from '../../contract';
import { signedInService } from '../testing/signedIn';
import { deferred, json, type RouteHandler } from '../testing/wire';
import { HoldingsPage } from './HoldingsPage';

function position(changes: Partial<PracticePosition> = {}): PracticePosition {
  return {
    symbol: 'AAPL',
    qty: 10,
    avg_price: 180,
    price: 189.36,
    price_is_live: true,
    value: 1893.6,
    unrealized: 93.6,
    unrealized_pct: 0.052,
    opened_day: '2026-02-20',
    ...changes,
  };
}

function practice(changes: Partial<PracticePortfolio> = {}): PracticePortfolio {
  return {
    equity: 10000,
    cash: 8106.4,
    start_cash: 10000,
    unrealized_pnl: 93.6,
    realized_pnl: -40,
    total_return: 0.0053,
    positions: [position()],
    closed_positions: [
      {
        symbol: 'MSFT',
        strategy: 'Trend follower',
        entry_t: '2026-01-05T14:31:07Z',
        exit_t: '2026-01-20',
        qty: 5,
        entry_px: 410,
        exit_px: 402,
        pnl: -40,
        ret: -0.0195,
      },
    ],
    closed_stats: { trades: 1, win_rate: 0, profit_factor: null, avg_return: -0.0195, best: 0.031, worst: -0.0412 },
    ...changes,
  };
}

function riskFigures(changes: Partial<PortfolioRiskFigures> = {}): PortfolioRiskFigures {
  return {
    vol_annual: 0.2234,
    var95_1d_parametric: 0.0123,
    var95_1d_usd: 1234.4,
    cvar95_1d_historical: 0.0188,
    beta: 1.12,
    concentration: { effective_positions: 1, largest: 'AAPL', largest_weight: 1 },
    invested_fraction: 0.19,
    ...changes,
  };
}

function account(changes: Partial<WalletAccount> = {}): WalletAccount {
  return { id: 'brk-2', provider: 'alpaca_paper', label: 'Alpaca practice', real_money: false, equity: 100000, cash: 60000, positions: [], ...changes };
}

const PRACTICE_ACCOUNT = account({ id: 'paper', provider: 'paper', label: 'Practice account' });

interface Script {
  portfolio?: RouteHandler;
  risk?: RouteHandler;
  wallet?: RouteHandler;
}

function showPage({ portfolio, risk, wallet }: Script = {}) {
  const open = vi.fn();
  const go = vi.fn();
  const wire = signedInService({
    'GET /api/v1/quant/portfolio': portfolio ?? (() => json(200, practice())),
    'GET /api/v1/quant/portfolio-risk': risk ?? (() => json(200, riskFigures())),
    'GET /api/v1/wallet': wallet ?? (() => json(200, { accounts: [PRACTICE_ACCOUNT, account()] })),
  });
  const view = render(<HoldingsPage open={open} go={go} />);
  return { ...view, open, go, wire };
}

const ready = () => screen.findByText('Old practice account history (fake money)', {}, { timeout: 5000 });
const tile = (label: string) => screen.getByTitle(label).parentElement as HTMLElement;
const valueOf = (label: string) => tile(label).querySelector('.v') as HTMLElement;
const subOf = (label: string) => tile(label).querySelector('.s')?.textContent;
const section = (heading: string) => screen.getByRole('heading', { name: heading }).closest('section') as HTMLElement;
const cellsOf = (row: HTMLElement) => [...row.querySelectorAll('td')];
const bodyRows = (table: HTMLElement) => within(table).getAllByRole('row').slice(1);

describe('Holdings loading', () => {
  it('asks for the practice portfolio first, then for risk and wallet together', async () => {
    const late = deferred<Response>();
    const { wire } = showPage({ portfolio: () => late.promise });
    expect(wire.road()).toEqual(['GET /api/v1/quant/portfolio']);
    late.resolve(json(200, practice()));
    await ready();
    await waitFor(() => expect(wire.road()).toHaveLength(3));
    expect(wire.road().slice(1).sort()).toEqual(['GET /api/v1/quant/portfolio-risk', 'GET /api/v1/wallet']);
  });

  it.each([
    ['a refusal', json(503, { detail: 'The practice account is being rebuilt.' }), 'The practice account is being rebuilt.'],
    ['an answer without figures', json(200, { positions: [] }), 'The service sent an answer this app cannot read.'],
  ])('%s on the portfolio load replaces the page and asks for nothing else', async (_case, answer, text) => {
    const { wire } = showPage({ portfolio: () => answer });
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByText('Your broker accounts')).not.toBeInTheDocument();
    expect(wire.road()).toEqual(['GET /api/v1/quant/portfolio']);
  });

  it('a failed refresh replaces the page too and sends no follow-up', async () => {
    let calls = 0;
    const { wire } = showPage({ portfolio: () => (++calls === 1 ? json(200, practice()) : json(500, { detail: 'Internal server error' })) });
    await ready();
    await screen.findByText('Alpaca practice');
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Internal server error');
    expect(screen.queryByText('Old practice account history (fake money)')).not.toBeInTheDocument();
    expect(wire.road().filter((r) => r !== 'GET /api/v1/quant/portfolio')).toHaveLength(2);
  });

  it('a refresh keeps the figures and the chosen tab, and a failed risk load keeps the old figures', async () => {
    let riskCalls = 0;
    const { container } = showPage({ risk: () => (++riskCalls === 1 ? json(200, riskFigures()) : json(500, {})) });
    await ready();
    await userEvent.click(screen.getByText('Old practice account history (fake money)'));
    await userEvent.click(screen.getByRole('tab', { name: 'Closed positions (1)' }));
    expect(await screen.findByText('22.3%')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(riskCalls).toBe(2));
    expect(screen.getByRole('tab', { name: 'Closed positions (1)' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('22.3%')).toBeInTheDocument();
    expect(container.querySelector('details')).toHaveProperty('open', true);
  });
});

describe('broker accounts', () => {
  it.each([
    ['an id', account({ id: 'paper', provider: 'alpaca_paper' })],
    ['a provider', account({ id: 'brk-1', provider: 'paper' })],
  ])('the internal practice account, known by %s, is not listed', async (_by, internal) => {
    showPage({ wallet: () => json(200, { accounts: [internal] }) });
    expect(await screen.findByText('No broker connected yet. Connect one under Brokers and the bot can trade it.')).toBeInTheDocument();
  });

  it('says none is connected while the wallet is on its way, then lists the accounts', async () => {
    const late = deferred<Response>();
    showPage({ wallet: () => late.promise });
    await ready();
    expect(screen.getByText('No broker connected yet. Connect one under Brokers and the bot can trade it.')).toBeInTheDocument();
    late.resolve(json(200, { accounts: [account({ real_money: true, label: 'Tradier live', positions: [{ symbol: 'KO', qty: 3 }] })] }));
    const row = (await screen.findByText('Tradier live')).closest('tr') as HTMLElement;
    expect(within(row).getByText('real account at your broker')).toHaveClass('chip', 'live');
    expect(cellsOf(row)[4]).toHaveTextContent('1');
  });

  it('an account with an error shows it after the label, with the balances it has or n/a', async () => {
    showPage({
      wallet: () =>
        json(200, {
          accounts: [
            account({ label: 'Alpaca', error: 'keys rejected', equity: 2500.5, cash: 100, positions: [] }),
            { id: 'brk-3', provider: 'tradier_live', label: 'Tradier', real_money: true, error: 'broker unreachable' },
          ],
        }),
    });
    await screen.findByText('Tradier');
    const [read, unread] = bodyRows(screen.getByRole('table', { name: 'Broker accounts' }));
    expect(within(read!).getByText('(keys rejected)', { exact: false })).toHaveClass('down');
    expect(cellsOf(read!)[2]).toHaveTextContent('2,500.50');
    expect(within(unread!).getByText('(broker unreachable)', { exact: false })).toHaveClass('down');
    expect(cellsOf(unread!).slice(2).map((td) => td.textContent)).toEqual(['n/a', 'n/a', 'n/a']);
    expect(within(read!).getByText('broker practice')).toHaveClass('chip', 'paper');
  });

  it('"Broker connections" leads to Brokers', async () => {
    const { go } = showPage();
    await ready();
    await userEvent.click(screen.getByRole('button', { name: 'Broker connections' }));
    expect(go).toHaveBeenCalledWith('brokers');
  });
});

describe('practice history', () => {
  it('starts folded, and shows the account figures', async () => {
    const { container } = showPage();
    await ready();
    expect(container.querySelector('details')).toHaveProperty('open', false);
    await userEvent.click(screen.getByText('Old practice account history (fake money)'));
    expect(container.querySelector('details')).toHaveProperty('open', true);
    expect(subOf('Practice cash')).toBe('81% of value');
    expect(valueOf('Practice holdings')).toHaveTextContent('1,893.60');
    expect(subOf('Practice holdings')).toBe('1 positions');
    expect(valueOf('Realized gain / loss')).toHaveClass('down');
    expect(subOf('Realized gain / loss')).toBe('1 closed round trips');
    expect(valueOf('Total return')).toHaveTextContent('+0.53%');
    expect(subOf('Total return')).toMatch(/^started with \$10,000$/);
  });

  it.each([
    [0.052, '+5.20%', 'up'],
    [-0.003, '-0.30%', 'down'],
    [0, '+0.00%', ''],
  ])('an unrealized return of %f reads %s', async (fraction, text, cls) => {
    showPage({ portfolio: () => json(200, practice({ positions: [position({ unrealized_pct: fraction, unrealized: fraction })] })) });
    await ready();
    const cell = cellsOf(bodyRows(screen.getByRole('table', { name: 'Open practice positions' }))[0]!)[7]!;
    expect(cell).toHaveTextContent(text);
    expect(cell.classList.contains('up')).toBe(cls === 'up');
    expect(cell.classList.contains('down')).toBe(cls === 'down');
  });

  it('an account worth nothing shows a cash share and weights of zero', async () => {
    showPage({
      portfolio: () => json(200, practice({ equity: 0, cash: 0, positions: [position({ value: 0 }), position({ symbol: 'KO', value: 12 })] })),
    });
    await ready();
    expect(subOf('Practice cash')).toBe('0% of value');
    const weights = bodyRows(screen.getByRole('table', { name: 'Open practice positions' })).map((r) => cellsOf(r)[5]!.textContent);
    expect(weights).toEqual(['0.0%', '0.0%']);
  });

  it('an open position shows its prices, marks a stale quote, and opens Check a stock', async () => {
    const { open } = showPage({ portfolio: () => json(200, practice({ positions: [position({ symbol: 'NVDA', price: 1.5, price_is_live: false })] })) });
    await ready();
    await userEvent.click(screen.getByText('Old practice account history (fake money)'));
    const row = screen.getByText('NVDA').closest('tr') as HTMLElement;
    expect(cellsOf(row).slice(1, 4).map((td) => td.textContent)).toEqual(['10', '180.00', '1.50 (no quote)']);
    expect(cellsOf(row)[5]).toHaveTextContent('18.9%');
    await userEvent.click(row);
    expect(open).toHaveBeenCalledWith('NVDA');
  });

  it('the closed tab shows the trade statistics and the dates only', async () => {
    showPage();
    await ready();
    await userEvent.click(screen.getByText('Old practice account history (fake money)'));
    await userEvent.click(screen.getByRole('tab', { name: 'Closed positions (1)' }));
    expect(valueOf('Profit factor')).toHaveTextContent('n/a');
    expect(valueOf('Best / worst')).toHaveTextContent('+3.1% / -4.1%');
    expect(valueOf('Avg return per trade')).toHaveClass('down');
    const row = screen.getByText('MSFT').closest('tr') as HTMLElement;
    expect(cellsOf(row).map((td) => td.textContent)).toEqual([
      'MSFT',
      'Trend follower',
      '2026-01-05',
      '2026-01-20',
      '5',
      '410.00',
      '402.00',
      expect.stringContaining('40.00'),
      '-1.95%',
    ]);
  });

  it.each([
    ['open', 'Open positions (0)', 'No open practice positions.'],
    ['closed', 'Closed positions (0)', 'No closed practice positions yet.'],
  ])('an empty %s tab says so', async (_tab, name, text) => {
    showPage({ portfolio: () => json(200, practice({ positions: [], closed_positions: [] })) });
    await ready();
    await userEvent.click(screen.getByText('Old practice account history (fake money)'));
    await userEvent.click(screen.getByRole('tab', { name }));
    expect(screen.getByText(text)).toBeInTheDocument();
  });
});

describe('portfolio risk', () => {
  const riskCard = () => section('Portfolio risk');

  it('shows the figures', async () => {
    showPage();
    await screen.findByText('22.3%');
    expect(valueOf('1-day VaR (95%)')).toHaveTextContent('1.23%');
    expect(subOf('1-day VaR (95%)')).toMatch(/^\$1,234$/);
    expect(valueOf('Beta vs SPY')).toHaveTextContent('1.12');
    expect(valueOf('Effective positions')).toHaveTextContent('1.0');
    expect(subOf('Effective positions')).toBe('largest: AAPL 100%');
    expect(valueOf('Invested')).toHaveTextContent('19%');
  });

  it.each<[string, Partial<PortfolioRiskFigures>]>([
    ['missing', { var95_1d_usd: undefined }],
    ['zero', { var95_1d_usd: 0 }],
    ['null', { var95_1d_usd: null }],
  ])('a dollar VaR that is %s reads "parametric"; a missing beta reads n/a', async (_case, changes) => {
    showPage({ risk: () => json(200, riskFigures({ ...changes, beta: null })) });
    await screen.findByText('22.3%');
    expect(subOf('1-day VaR (95%)')).toBe('parametric');
    expect(valueOf('Beta vs SPY')).toHaveTextContent('n/a');
  });

  it('a note stands alone under the heading', async () => {
    showPage({ risk: () => json(200, { note: 'No open positions to measure.' } satisfies PortfolioRisk) });
    expect(await within(await waitFor(riskCard)).findByText('No open positions to measure.')).toBeInTheDocument();
    expect(riskCard().querySelector('.kpis')).toBeNull();
  });

  it('a failed risk load keeps the placeholder', async () => {
    const { wire } = showPage({ risk: () => json(500, {}) });
    await ready();
    await waitFor(() => expect(wire.road()).toContain('GET /api/v1/quant/portfolio-risk'));
    expect(riskCard().querySelector('.skel')).not.toBeNull();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});
