import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Me } from '../../contract';
import { signedInMe, storedRiskLimits } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { json, type RouteHandler } from '../testing/wire';
import { SettingsPage } from './SettingsPage';

const baseMe = signedInMe();

let mfaOn = false;

const routes: Record<string, RouteHandler> = {
  'GET /api/v1/risk': () => json(200, storedRiskLimits()),
  'GET /api/v1/telegram': () => json(200, { configured: false, bot: 'morlesk_bot', linked: [] }),
  'GET /api/v1/devices': () => json(200, []),
  'GET /api/v1/security/posture': () =>
    json(200, { score: 50, kill_switch: false, items: [], not_built: [], recent: [] }),
  'GET /api/v1/security/ip-allowlist': () => json(200, { entries: [], your_ip: null }),
  'POST /api/v1/auth/mfa/enroll': () => json(200, { secret: 'JBSWY3DPEHPK3PXP' }),
  'POST /api/v1/auth/mfa/confirm': () => {
    mfaOn = true;
    return json(200, {});
  },
};

/** Stands in for the frame: holds `me` and fetches it again on `reload`. */
function Frame({ initial }: { initial: Me }) {
  const [me, setMe] = useState(initial);
  return <SettingsPage me={me} reload={() => setMe({ ...me, mfa_enabled: mfaOn })} />;
}

const tab = (name: string) => screen.getByRole('tab', { name });

beforeEach(() => {
  mfaOn = false;
});

describe('settings page', () => {
  it('opens on the risk tab with the info alert, and shows only the chosen tab', async () => {
    signedInService(routes);
    render(<SettingsPage me={baseMe} reload={vi.fn()} />);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      'Risk limits and kill switch',
      'Telegram approvals',
      'Security',
      'Account',
    ]);
    expect(tab('Risk limits and kill switch')).toHaveAttribute('aria-selected', 'true');
    expect(tab('Risk limits and kill switch')).toHaveClass('on');
    expect(screen.getByText(/enforced by an independent risk engine on the server/)).toHaveClass('alert', 'info');
    await screen.findByRole('heading', { name: 'Kill switch: off' });

    await userEvent.click(tab('Telegram approvals'));
    expect(tab('Telegram approvals')).toHaveAttribute('aria-selected', 'true');
    expect(tab('Risk limits and kill switch')).toHaveAttribute('aria-selected', 'false');
    expect(screen.queryByRole('heading', { name: /Kill switch/ })).not.toBeInTheDocument();
    expect(await screen.findByText(/Telegram isn't set up on this server yet/)).toBeInTheDocument();
  });

  it.each([
    [false, 'Real money is on.'],
    [true, 'Practice only. Real-money trading is switched off on this server.'],
    [null, 'Practice only. Real-money trading is switched off on this server.'],
  ])('the account tab with paper_mode %s says %j', async (paperMode, text) => {
    signedInService(routes);
    render(<SettingsPage me={{ ...baseMe, paper_mode: paperMode }} reload={vi.fn()} />);
    await userEvent.click(tab('Account'));
    expect(screen.getByRole('heading', { name: 'ana@example.com' })).toBeInTheDocument();
    expect(screen.getByText(text, { exact: false })).toBeInTheDocument();
  });

  it('switching on two-factor authentication shows it on in both the Security and Account tabs', async () => {
    signedInService(routes);
    render(<Frame initial={baseMe} />);
    await userEvent.click(tab('Account'));
    expect(screen.getByText(/^Off \(turn it on under Security/)).toBeInTheDocument();

    await userEvent.click(tab('Security'));
    await userEvent.click(await screen.findByRole('button', { name: 'Set up authenticator app' }));
    await userEvent.type(await screen.findByLabelText('Code'), '123456');
    await userEvent.click(screen.getByRole('button', { name: 'Turn on' }));
    expect(
      await screen.findByText('Enabled. You will be asked for a code when you sign in and for high-impact actions.'),
    ).toBeInTheDocument();

    await userEvent.click(tab('Account'));
    expect(screen.getByText('On')).toBeInTheDocument();
  });

  it('coming back to the security tab loads its data again and forgets an unfinished enrolment', async () => {
    const wire = signedInService(routes);
    render(<SettingsPage me={baseMe} reload={vi.fn()} />);
    await userEvent.click(tab('Security'));
    await userEvent.click(await screen.findByRole('button', { name: 'Set up authenticator app' }));
    expect(await screen.findByText('JBSWY3DPEHPK3PXP')).toBeInTheDocument();

    await userEvent.click(tab('Account'));
    await userEvent.click(tab('Security'));
    expect(await screen.findByRole('button', { name: 'Set up authenticator app' })).toBeInTheDocument();
    expect(screen.queryByText('JBSWY3DPEHPK3PXP')).not.toBeInTheDocument();
    await waitFor(() => expect(wire.road().filter((r) => r === 'GET /api/v1/security/ip-allowlist')).toHaveLength(2));
  });
});
