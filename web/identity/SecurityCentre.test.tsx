import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { Device, IpAllowList, SecurityPosture } from '../../contract';
import { signedInMe } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { json, TOO_MANY_TRIES, tooManyTries, type RouteHandler } from '../testing/wire';
import { SecurityCentre } from './SecurityCentre';
import { StepUpDialog } from './StepUpDialog';

const me = signedInMe();

const posture: SecurityPosture = {
  score: 62,
  kill_switch: false,
  items: [
    { id: 'mfa', status: 'warn', title: 'Authenticator app', detail: 'Off' },
    { id: 'pw', status: 'ok', title: 'Strong password', detail: 'Yes' },
    { id: 'odd', status: 'bad', title: 'Odd status', detail: 'Unknown to the client' },
  ],
  not_built: ['Hardware keys', 'Withdrawal delay'],
  recent: [
    { ts: '2025-03-04T10:20:30Z', action: 'auth.mfa_enabled', ip: '203.0.113.7' },
    { ts: '2025-03-04T10:25:00Z', action: 'risk.kill_switch.on', ip: null },
  ],
};

const devices: Device[] = [
  { id: 'dev-1', label: 'Morlesk desktop', last_seen: '2025-03-04T10:20:30Z', current: true },
  { id: 'a/b', label: 'Old laptop', last_seen: null, current: false },
];

const allowList: IpAllowList = { entries: ['10.0.0.12'], your_ip: '10.0.0.1' };

function routes(overrides: Record<string, RouteHandler> = {}): Record<string, RouteHandler> {
  return {
    'GET /api/v1/devices': () => json(200, devices),
    'GET /api/v1/security/posture': () => json(200, posture),
    'GET /api/v1/security/ip-allowlist': () => json(200, allowList),
    ...overrides,
  };
}

/** The centre beside the real "Confirm it's you" dialog, on a signed-in client. */
function renderCentre(routeTable = routes()) {
  const wire = signedInService(routeTable);
  const reload = vi.fn();
  render(
    <>
      <StepUpDialog />
      <SecurityCentre me={me} reload={reload} />
    </>,
  );
  return { wire, reload };
}

const paths = (wire: { calls: { path: string }[] }) => wire.calls.map((c) => c.path);

const allowedAddresses = () => screen.getByLabelText<HTMLTextAreaElement>('Allowed addresses');

describe('security centre loading', () => {
  it('loads devices, posture and allow-list one after another and shows them', async () => {
    const { wire } = renderCentre();
    await waitFor(() => expect(allowedAddresses().value).toBe('10.0.0.12'));
    expect(paths(wire)).toEqual([
      '/api/v1/devices',
      '/api/v1/security/posture',
      '/api/v1/security/ip-allowlist',
    ]);
    expect(screen.getByRole('img', { name: 'Protection score 62 out of 100' })).toBeInTheDocument();
    expect(screen.getByText('Not built yet: Hardware keys; Withdrawal delay.')).toBeInTheDocument();
    expect(screen.queryByText('Kill switch is ON.')).not.toBeInTheDocument();
    expect(screen.getByText('on', { selector: '.chip' })).toBeInTheDocument();
  });

  it('stops at the first failure and keeps what arrived before it', async () => {
    const { wire } = renderCentre(
      routes({ 'GET /api/v1/security/posture': () => json(500, { detail: 'Posture is down' }) }),
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('Posture is down');
    expect(screen.getByText('Old laptop')).toBeInTheDocument();
    expect(paths(wire)).toEqual(['/api/v1/devices', '/api/v1/security/posture']);
    expect(screen.queryByText('Wallet protection')).not.toBeInTheDocument();
  });

  it('shows checklist icons by status, and none for a status it does not know', async () => {
    renderCentre();
    const item = (title: string) => screen.getByText(title).closest('.pitem');
    await screen.findByText('Odd status');
    expect(item('Strong password')?.querySelector('[aria-hidden="true"]')).toHaveTextContent('✓');
    expect(item('Authenticator app')?.querySelector('[aria-hidden="true"]')).toHaveTextContent('!');
    expect(item('Odd status')?.querySelector('[aria-hidden="true"]')).toHaveTextContent(/^$/);
  });

  it('says the kill switch is on when the posture says so', async () => {
    renderCentre(routes({ 'GET /api/v1/security/posture': () => json(200, { ...posture, kill_switch: true }) }));
    const line = await screen.findByText('Kill switch is ON.');
    expect(line).toHaveClass('down');
  });

  it('shows action codes in words and ends a line without an address after the action', async () => {
    renderCentre();
    const when = (ts: string) => new Date(ts).toLocaleString();
    expect(await screen.findByText(`${when('2025-03-04T10:20:30Z')} · auth mfa enabled · 203.0.113.7`)).toBeVisible();
    expect(screen.getByText(`${when('2025-03-04T10:25:00Z')} · risk kill switch on`)).toBeVisible();
  });

  it('treats missing lists as empty and a missing time as n/a', async () => {
    renderCentre(
      routes({
        'GET /api/v1/security/posture': () => json(200, { score: 40, kill_switch: false }),
        'GET /api/v1/security/ip-allowlist': () => json(200, { your_ip: null }),
      }),
    );
    await screen.findByText('Wallet protection');
    expect(screen.queryByText(/Not built yet/)).not.toBeInTheDocument();
    expect(screen.queryByText('Recent security activity on your account')).not.toBeInTheDocument();
    expect(screen.getByText('off', { selector: '.chip' })).toBeInTheDocument();
    expect(screen.getByText('unknown')).toBeInTheDocument();
    const oldLaptop = screen.getByText('Old laptop').closest('tr') as HTMLElement;
    expect(within(oldLaptop).getByText('n/a')).toBeInTheDocument();
    expect(screen.queryByText(/1970/)).not.toBeInTheDocument();
  });

  it('prints no "Not built yet" line when nothing is missing', async () => {
    renderCentre(routes({ 'GET /api/v1/security/posture': () => json(200, { ...posture, not_built: [] }) }));
    await screen.findByText('Wallet protection');
    expect(screen.queryByText(/Not built yet/)).not.toBeInTheDocument();
  });
});

describe('devices', () => {
  it('offers no sign-out for the current device', async () => {
    renderCentre();
    const current = (await screen.findByText('this device')).closest('tr') as HTMLElement;
    expect(within(current).queryByRole('button', { name: 'Sign out' })).not.toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Sign out' })).toHaveLength(1);
  });

  it('signs a device out with its id as one path segment, then reloads', async () => {
    const { wire } = renderCentre(routes({ 'DELETE /api/v1/devices/a%2Fb': () => json(204) }));
    await userEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(paths(wire).filter((p) => p === '/api/v1/devices')).toHaveLength(2));
    expect(wire.road()).toContain('DELETE /api/v1/devices/a%2Fb');
  });

  it('refuses a device id that would leave its path segment, sending nothing', async () => {
    const { wire } = renderCentre(
      routes({ 'GET /api/v1/devices': () => json(200, [{ id: '..', label: 'Odd one', last_seen: null, current: false }]) }),
    );
    await userEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('".." cannot be sent as a name.');
    expect(wire.calls.filter((c) => c.method === 'DELETE')).toEqual([]);
  });
});

describe('IP allow-list', () => {
  it.each([
    ['a comma and a blank', '203.0.113.7, 198.51.100.0/24'],
    ['two lines', '203.0.113.7\n198.51.100.0/24'],
  ])('addresses separated by %s save the same entries', async (_case, typed) => {
    const stored = ['203.0.113.7', '198.51.100.0/24'];
    let saved: IpAllowList = allowList;
    const { wire } = renderCentre(
      routes({
        'GET /api/v1/security/ip-allowlist': () => json(200, saved),
        'PUT /api/v1/security/ip-allowlist': () => {
          saved = { entries: stored, your_ip: '10.0.0.1' };
          return json(200, saved);
        },
      }),
    );
    await waitFor(() => expect(allowedAddresses().value).toBe('10.0.0.12'));
    await userEvent.clear(allowedAddresses());
    await userEvent.type(allowedAddresses(), typed);
    await userEvent.click(screen.getByRole('button', { name: 'Save (asks for your password)' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Allow-list saved. Wallet, brokers and bot now only work from those addresses.',
    );
    expect(wire.calls.find((c) => c.method === 'PUT')?.body).toEqual({ entries: stored });
    await waitFor(() => expect(allowedAddresses().value).toBe('203.0.113.7\n198.51.100.0/24'));
  });

  it('a text of blanks only removes the allow-list', async () => {
    const { wire } = renderCentre(routes({ 'DELETE /api/v1/security/ip-allowlist': () => json(204) }));
    await waitFor(() => expect(allowedAddresses().value).toBe('10.0.0.12'));
    await userEvent.clear(allowedAddresses());
    await userEvent.type(allowedAddresses(), '   {enter}  ');
    await userEvent.click(screen.getByRole('button', { name: 'Save (asks for your password)' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Allow-list removed.');
    expect(wire.calls.filter((c) => c.path === '/api/v1/security/ip-allowlist').map((c) => c.method)).toEqual([
      'GET',
      'DELETE',
      'GET',
    ]);
  });

  it('offers the current address when only a longer address starts with it', async () => {
    renderCentre();
    await waitFor(() => expect(allowedAddresses().value).toBe('10.0.0.12'));
    await userEvent.click(screen.getByRole('button', { name: 'Add my current address' }));
    expect(allowedAddresses().value).toBe('10.0.0.12\n10.0.0.1');
    expect(screen.queryByRole('button', { name: 'Add my current address' })).not.toBeInTheDocument();
  });

  it('does not offer the current address when it is already an entry', async () => {
    renderCentre(
      routes({ 'GET /api/v1/security/ip-allowlist': () => json(200, { entries: ['10.0.0.1'], your_ip: '10.0.0.1' }) }),
    );
    await waitFor(() => expect(allowedAddresses().value).toBe('10.0.0.1'));
    expect(screen.queryByRole('button', { name: 'Add my current address' })).not.toBeInTheDocument();
  });

  it('a cancelled confirmation shows "Cancelled" and keeps the typed text', async () => {
    renderCentre(
      routes({
        'PUT /api/v1/security/ip-allowlist': () => json(403, { detail: { error: 'step_up_required' } }),
      }),
    );
    await waitFor(() => expect(allowedAddresses().value).toBe('10.0.0.12'));
    await userEvent.type(allowedAddresses(), '\n192.0.2.1');
    await userEvent.click(screen.getByRole('button', { name: 'Save (asks for your password)' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Cancelled');
    expect(allowedAddresses().value).toBe('10.0.0.12\n192.0.2.1');
  });
});

describe('two-factor enrolment', () => {
  it.each<[string, () => Response, string]>([
    ['a wrong code', () => json(400, { detail: 'That code is not right.' }), 'That code is not right.'],
    ['too many failed tries', tooManyTries, TOO_MANY_TRIES],
  ])('keeps the key on screen after %s, shown as the service says it, and turns on with the next code', async (_case, refusal, shown) => {
    let attempts = 0;
    const { wire, reload } = renderCentre(
      routes({
        'POST /api/v1/auth/mfa/enroll': () => json(200, { secret: 'JBSWY3DPEHPK3PXP' }),
        'POST /api/v1/auth/mfa/confirm': () => {
          attempts += 1;
          return attempts === 1 ? refusal() : json(200, {});
        },
      }),
    );
    await userEvent.click(await screen.findByRole('button', { name: 'Set up authenticator app' }));
    expect(await screen.findByText('JBSWY3DPEHPK3PXP')).toHaveClass('secret');
    await userEvent.type(screen.getByLabelText('Code'), '000000');
    await userEvent.click(screen.getByRole('button', { name: 'Turn on' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.getByText('JBSWY3DPEHPK3PXP')).toBeInTheDocument();
    expect(reload).not.toHaveBeenCalled();

    await userEvent.clear(screen.getByLabelText('Code'));
    await userEvent.type(screen.getByLabelText('Code'), '123456');
    await userEvent.click(screen.getByRole('button', { name: 'Turn on' }));
    expect(await screen.findByText('Two-factor authentication is on.')).toBeInTheDocument();
    expect(screen.queryByText('JBSWY3DPEHPK3PXP')).not.toBeInTheDocument();
    expect(reload).toHaveBeenCalledTimes(1);
    expect(wire.calls.filter((c) => c.path === '/api/v1/auth/mfa/confirm').map((c) => c.body)).toEqual([
      { code: '000000' },
      { code: '123456' },
    ]);
  });

  it('hands out the key once "Confirm it\'s you" is answered', async () => {
    const { wire } = renderCentre(
      routes({
        'POST /api/v1/auth/mfa/enroll': (call) =>
          call.headers['x-step-up'] === 'grant-1' ? json(200, { secret: 'JBSWY3DPEHPK3PXP' }) : json(403, { detail: { error: 'step_up_required' } }),
        'POST /api/v1/auth/step-up': () => json(200, { step_up_token: 'grant-1', expires_in: 300 }),
      }),
    );
    await userEvent.click(await screen.findByRole('button', { name: 'Set up authenticator app' }));
    const dialog = await screen.findByRole('dialog', { name: "Confirm it's you" });
    await userEvent.type(within(dialog).getByLabelText('Password'), 'my password');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Confirm' }));
    expect(await screen.findByText('JBSWY3DPEHPK3PXP')).toHaveClass('secret');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(paths(wire).filter((path) => path.startsWith('/api/v1/auth/'))).toEqual(['/api/v1/auth/mfa/enroll', '/api/v1/auth/step-up', '/api/v1/auth/mfa/enroll']);
  });
});
