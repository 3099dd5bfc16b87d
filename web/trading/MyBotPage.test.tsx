import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { Strategy } from '../../contract';
import { signedInService } from '../testing/signedIn';
import { json } from '../testing/wire';
import { MyBotPage } from './MyBotPage';

const DRAFT: Strategy = {
  id: 's1',
  name: 'Core on tech',
  kind: 'morlesk_core',
  status: 'draft',
  version: 1,
  approval: 'ask',
  symbols: ['AAPL'],
  allocation_pct: 20,
  connection_id: null,
  last_backtest: null,
};

describe('my bot page', () => {
  it('starts on the strategies with the approval queue above them; each tab mounts afresh', async () => {
    const wire = signedInService({
      'GET /api/v1/approvals': () => json(200, []),
      'GET /api/v1/strategies/kinds': () => json(200, { warning: 'Careful.', kinds: {} }),
      'GET /api/v1/strategies': () => json(200, [DRAFT]),
      'GET /api/v1/quant/decisions?limit=300': () => json(200, []),
    });
    render(<MyBotPage go={() => {}} />);
    const [strategiesTab, logTab] = screen.getAllByRole('tab');
    expect(strategiesTab).toHaveTextContent('Autonomous strategies');
    expect(strategiesTab).toHaveAttribute('aria-selected', 'true');
    expect(strategiesTab).toHaveClass('on');
    const queue = await screen.findByText(/Waiting for your OK/);
    const form = screen.getByRole('heading', { name: 'New strategy' });
    expect(queue.compareDocumentPosition(form) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    // What was typed is dropped when the tab is left.
    await userEvent.type(screen.getByLabelText('Name'), 'half typed');
    await userEvent.click(logTab!);
    expect(logTab).toHaveAttribute('aria-selected', 'true');
    expect(await screen.findByRole('heading', { name: 'Decision log' })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'New strategy' })).not.toBeInTheDocument();
    expect(screen.queryByText(/Waiting for your OK/)).not.toBeInTheDocument();

    await userEvent.click(strategiesTab!);
    await screen.findByRole('region', { name: 'Core on tech' });
    expect(screen.getByLabelText<HTMLInputElement>('Name').value).toBe('');
    await waitFor(() => expect(wire.road().filter((r) => r === 'GET /api/v1/strategies')).toHaveLength(2));
    expect(wire.road().filter((r) => r === 'GET /api/v1/quant/decisions?limit=300')).toHaveLength(1);
  });
});
