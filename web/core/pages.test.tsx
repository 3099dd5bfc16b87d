import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { NAV_GROUPS, OPERATOR_GROUP, type PageKey } from './navigation';
import { PageView, type PageContext } from './pages';
import type { Me } from '../../contract';
import { signedInMe, storedRiskLimits } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { json } from '../testing/wire';

const ME = signedInMe();
const OPERATOR = signedInMe({ is_admin: true });
const ctx = (me: Me): PageContext => ({ me, go: () => {}, open: () => {}, symbol: 'AAPL', setSymbol: () => {}, reload: () => {} });

// A heading only that page shows once its first answers are in; a page not listed is still a
// placeholder, whose heading is its navigation label.
const LANDED_HEADINGS: Partial<Record<PageKey, string>> = {
  settings: 'Kill switch: off',
  sim: 'New strategy',
};

// What the landed pages load when they open.
const SERVICE = {
  'GET /api/v1/risk': () => json(200, storedRiskLimits()),
};

const PAGES = [
  ...NAV_GROUPS.flatMap((g) => g.items.map((item) => ({ ...item, me: ME }))),
  ...OPERATOR_GROUP.items.map((item) => ({ ...item, me: OPERATOR })),
];

describe('page keys', () => {
  it.each(PAGES)('$key shows its own page', async ({ key, label, me }) => {
    signedInService(SERVICE);
    render(<PageView pageKey={key} ctx={ctx(me)} />);
    const own = LANDED_HEADINGS[key];
    if (own) {
      expect(await screen.findByRole('heading', { name: own })).toBeInTheDocument();
      expect(screen.queryByText('This page is coming soon.')).not.toBeInTheDocument();
    } else {
      expect(screen.getByText('This page is coming soon.')).toBeInTheDocument();
      expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual([label]);
    }
  });

  it.each(OPERATOR_GROUP.items)('$key renders nothing for a person who is not an operator', ({ key }) => {
    const { container } = render(<PageView pageKey={key} ctx={ctx(ME)} />);
    expect(container).toBeEmptyDOMElement();
  });
});
