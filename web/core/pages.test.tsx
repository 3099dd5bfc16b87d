import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NAV_GROUPS, OPERATOR_GROUP } from './navigation';
import { PageView, type PageContext } from './pages';
import type { Me } from '../../contract';
import { fakeService, stubFetch } from '../testing/wire';

const ME: Me = { email: 'a@b.c', is_admin: false, google_only: false, paper_mode: true, mfa_enabled: false, live_brokers: false };
const ctx = (me: Me): PageContext => ({ me, go: () => {}, open: () => {}, symbol: 'AAPL', setSymbol: () => {}, reload: () => {} });

// Landed pages load when shown: a service that knows nothing keeps them off the network.
beforeEach(() => {
  stubFetch(fakeService({}));
});
afterEach(() => vi.unstubAllGlobals());

describe('page placeholders', () => {
  // Pages that have landed render themselves; the rest say they are coming.
  it.each(NAV_GROUPS.flatMap((g) => g.items))('$key shows something titled "$label" or its own page', ({ key, label }) => {
    const { container } = render(<PageView pageKey={key} ctx={ctx(ME)} />);
    expect(container).not.toBeEmptyDOMElement();
    const heading = screen.queryByRole('heading', { level: 2, name: label });
    if (heading) expect(screen.getByText('This page is coming soon.')).toBeInTheDocument();
  });

  it.each(OPERATOR_GROUP.items)('$key renders only for an operator', ({ key }) => {
    const { container, rerender } = render(<PageView pageKey={key} ctx={ctx(ME)} />);
    expect(container).toBeEmptyDOMElement();
    rerender(<PageView pageKey={key} ctx={ctx({ ...ME, is_admin: true })} />);
    expect(container).not.toBeEmptyDOMElement();
  });
});
