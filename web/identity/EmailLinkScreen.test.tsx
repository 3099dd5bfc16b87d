import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { EmailLinkScreen, type EmailLinkScreenProps } from './EmailLinkScreen';

const VERIFY = '/api/v1/auth/verify-email';
const FORGOT = '/api/v1/auth/password/forgot';
const RESET = '/api/v1/auth/password/reset';

let wire: RecordedWire;

afterEach(() => {
  vi.unstubAllGlobals();
  window.location.hash = '';
});

function service(routes: Record<string, RouteHandler>): RecordedWire {
  wire = stubFetch(fakeService(routes));
  return wire;
}

function showLink(props: Omit<EmailLinkScreenProps, 'done'>) {
  const done = vi.fn();
  const view = render(<EmailLinkScreen {...props} done={done} />, { wrapper: StrictMode });
  return { done, view, user: userEvent.setup({ delay: null }) };
}

describe('verify link', () => {
  it('posts its token once, even in strict mode, and shows only the heading until the answer', async () => {
    const answer = deferred<Response>();
    service({ [`POST ${VERIFY}`]: () => answer.promise });
    const { view, done } = showLink({ route: 'verify', token: 'a-b_c' });
    view.rerender(<EmailLinkScreen route="verify" token="a-b_c" done={done} />);

    expect(screen.getByRole('heading', { name: 'Verify your email' })).toBeInTheDocument();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Back to sign in']);
    expect(screen.queryByRole('alert')).toBeNull();

    await act(async () => answer.resolve(json(200, {})));
    expect(screen.getByRole('alert')).toHaveTextContent('Verified.');
    expect(screen.getByRole('alert')).toHaveClass('alert', 'ok');
    expect(wire.calls.map((c) => c.body)).toEqual([{ token: 'a-b_c' }]);
    expect(wire.calls[0]?.headers).not.toHaveProperty('authorization');
  });

  it.each<[string, RouteHandler, string, 'ok' | 'err']>([
    ['the service detail text', () => json(200, { detail: 'Email verified. You can sign in.' }), 'Email verified. You can sign in.', 'ok'],
    ['a success whose detail is not text', () => json(200, { detail: { at: '2026-01-01' } }), 'Verified.', 'ok'],
    ['a refusal in words', () => json(400, { detail: 'Invalid or expired token' }), 'Invalid or expired token', 'err'],
    ['a refusal as a validation list', () => json(422, { detail: [{ msg: 'token too short' }, { msg: 'bad' }] }), 'token too short; bad', 'err'],
    ['a refusal with an unknown code', () => json(400, { detail: { error: 'token_spent' } }), '{"error":"token_spent"}', 'err'],
  ])('shows %s', async (_, answer, shown, kind) => {
    service({ [`POST ${VERIFY}`]: answer });
    showLink({ route: 'verify', token: 'tok' });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent(shown);
    expect(notice).toHaveClass(kind);
  });

  it('posts an empty token when the link has none and shows the refusal', async () => {
    service({ [`POST ${VERIFY}`]: () => json(400, { detail: 'Missing token' }) });
    showLink({ route: 'verify', token: '' });
    expect(await screen.findByRole('alert')).toHaveTextContent('Missing token');
    expect(wire.calls.map((c) => c.body)).toEqual([{ token: '' }]);
  });

  it('posts a new token when the link changes and never lets the older answer overwrite the newer', async () => {
    const answers: Record<string, ReturnType<typeof deferred<Response>>> = { old: deferred(), new: deferred() };
    service({ [`POST ${VERIFY}`]: (call) => answers[(call.body as { token: string }).token]!.promise });
    const { view, done } = showLink({ route: 'verify', token: 'old' });
    view.rerender(<EmailLinkScreen route="verify" token="new" done={done} />);
    await waitFor(() => expect(wire.calls.map((c) => c.body)).toEqual([{ token: 'old' }, { token: 'new' }]));

    await act(async () => answers.new!.resolve(json(200, { detail: 'New address verified.' })));
    await act(async () => answers.old!.resolve(json(400, { detail: 'Token already used' })));
    expect(screen.getByRole('alert')).toHaveTextContent('New address verified.');
  });
});

describe('forgotten password', () => {
  it('sends the e-mail as typed, with no token, and sends again on every press', async () => {
    const answers = [json(200, { detail: 'If that address has an account, a link is on its way.' }), json(200, {})];
    service({ [`POST ${FORGOT}`]: () => answers.shift() ?? json(500, {}) });
    const { user } = showLink({ route: 'forgot', token: '' });
    expect(screen.getByRole('heading', { name: 'Forgot your password?' })).toBeInTheDocument();
    await user.type(screen.getByLabelText('Email'), 'ann@example.com');
    await user.click(screen.getByRole('button', { name: 'Send reset link' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('If that address has an account, a link is on its way.');

    await user.click(screen.getByRole('button', { name: 'Send reset link' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Done.'));
    expect(wire.calls.map((c) => c.body)).toEqual([{ email: 'ann@example.com' }, { email: 'ann@example.com' }]);
    expect(screen.getByLabelText('Email')).toHaveValue('ann@example.com');
    expect(wire.calls[0]?.headers).not.toHaveProperty('x-turnstile-token');
  });
});

describe('new password', () => {
  it('refuses 11 characters before sending, and sends 12 with the link token', async () => {
    service({ [`POST ${RESET}`]: () => json(200, { detail: 'Password updated.' }) });
    const { user } = showLink({ route: 'reset', token: 'reset-tok' });
    const field = screen.getByLabelText('New password (12+ characters)');
    await user.type(field, 'a'.repeat(11));
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(wire.calls).toEqual([]);
    expect(field).toBeInvalid();

    await user.type(field, 'b');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Password updated.');
    expect(wire.calls.map((c) => c.body)).toEqual([{ token: 'reset-tok', new_password: 'a'.repeat(11) + 'b' }]);
  });

  it('shows a refusal and clears the previous notice when pressed again', async () => {
    const pending = deferred<Response>();
    const answers = [json(400, { detail: 'Invalid or expired token' }), pending.promise];
    service({ [`POST ${RESET}`]: () => answers.shift() ?? json(500, {}) });
    const { user } = showLink({ route: 'reset', token: 'spent' });
    await user.type(screen.getByLabelText('New password (12+ characters)'), 'long enough password');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid or expired token');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

it('"Back to sign in" empties the hash and hands back to the frame', async () => {
  service({ [`POST ${VERIFY}`]: () => json(200, {}) });
  window.location.hash = '#/verify?token=abc';
  const { user, done } = showLink({ route: 'verify', token: 'abc' });
  await user.click(screen.getByRole('button', { name: 'Back to sign in' }));
  expect(window.location.hash).toBe('');
  expect(done).toHaveBeenCalledTimes(1);
});
