import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NAV_GROUPS, OPERATOR_GROUP, type PageKey } from './navigation';
import { PageView, type PageContext } from './pages';
import type { Me } from '../../contract';
import { adminOverview, performanceReport, signedInMe, storedRiskLimits } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { json } from '../testing/wire';

// jsdom cannot draw on canvas; pages with charts get the recording stand-in of the library.
vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('./charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

const ME = signedInMe();
const OPERATOR = signedInMe({ is_admin: true });
const ctx = (me: Me): PageContext => ({ me, go: () => {}, open: () => {}, symbol: 'AAPL', setSymbol: () => {}, reload: () => {} });

// Something only that page shows once its first answers are in (a heading unless said otherwise).
type Landmark = string | { role: 'heading' | 'textbox' | 'button' | 'tab'; name: string };
const LANDED: Record<PageKey, Landmark> = {
  settings: 'Kill switch: off',
  quant: { role: 'textbox', name: 'Ticker' },
  watchlists: 'New watchlist',
  admin: 'Global trading halt: off',
  intel: { role: 'tab', name: 'By stock' },
  brokers: 'Add a broker',
  market: 'Index performance',
  lab: { role: 'tab', name: 'Walk-forward (out of sample)' },
  simlab: { role: 'button', name: 'Run the bot' },
  performance: 'By strategy',
  portfolio: 'Portfolio risk',
  dashboard: 'What the bot sees today',
  sim: 'New strategy',
};

// What the landed pages load when they open.
const SERVICE = {
  'GET /api/v1/risk': () => json(200, storedRiskLimits()),
  'GET /api/v1/admin/overview': () => json(200, adminOverview()),
  'GET /api/v1/quant/performance': () => json(200, performanceReport()),
  'GET /api/v1/quant/portfolio': () =>
    json(200, {
      equity: 0,
      cash: 0,
      start_cash: 0,
      unrealized_pnl: 0,
      realized_pnl: 0,
      total_return: 0,
      positions: [],
      closed_positions: [],
      closed_stats: { trades: 0, win_rate: 0, profit_factor: null, avg_return: 0, best: 0, worst: 0 },
    }),
};

const PAGES = [
  ...NAV_GROUPS.flatMap((g) => g.items.map((item) => ({ ...item, me: ME }))),
  ...OPERATOR_GROUP.items.map((item) => ({ ...item, me: OPERATOR })),
];

describe('page keys', () => {
  it.each(PAGES)('$key shows its own page', async ({ key, me }) => {
    signedInService(SERVICE);
    render(<PageView pageKey={key} ctx={ctx(me)} />);
    const own = LANDED[key];
    const { role, name } = typeof own === 'string' ? { role: 'heading' as const, name: own } : own;
    expect(await screen.findByRole(role, { name })).toBeInTheDocument();
  });

  it.each(OPERATOR_GROUP.items)('$key renders nothing for a person who is not an operator', ({ key }) => {
    const { container } = render(<PageView pageKey={key} ctx={ctx(ME)} />);
    expect(container).toBeEmptyDOMElement();
  });
});
