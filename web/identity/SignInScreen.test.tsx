import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeService, json, stubFetch, text, TOO_MANY_TRIES, tooManyTries, type RecordedWire, type RouteHandler } from '../testing/wire';
import { deliverCredential } from './google';
import { SignInScreen } from './SignInScreen';

const SESSION = { access_token: 'at', refresh_token: 'rt', device_id: 'dev' };
const MFA = { detail: { error: 'mfa_required' } };
const GOOD_PASSWORD = 'correct horse b'; // 15 characters

let wire: RecordedWire;

afterEach(() => {
  vi.unstubAllGlobals();
  window.location.hash = '';
});

function service(routes: Record<string, RouteHandler>): RecordedWire {
  wire = stubFetch(fakeService(routes));
  return wire;
}

function bodiesOf(path: string): unknown[] {
  return wire.calls.filter((c) => c.path === path && c.method === 'POST').map((c) => c.body);
}

function showScreen() {
  const onDone = vi.fn();
  const user = userEvent.setup({ delay: null });
  render(<SignInScreen onDone={onDone} />);
  return { onDone, user };
}

async function fillIn(user: ReturnType<typeof userEvent.setup>, email: string, password: string) {
  await user.type(screen.getByLabelText('Email'), email);
  await user.type(screen.getByLabelText('Password'), password);
}

async function toRegister(user: ReturnType<typeof userEvent.setup>, agree = true) {
  await user.click(screen.getByRole('button', { name: 'New here? Create an account' }));
  if (agree) await user.click(screen.getByRole('checkbox'));
}

describe('password length', () => {
  it.each([
    { mode: 'login', password: 'a'.repeat(11), sent: false },
    { mode: 'login', password: 'a'.repeat(12), sent: true },
    { mode: 'register', password: 'a'.repeat(11), sent: false },
    { mode: 'register', password: 'a'.repeat(12), sent: true },
  ])('in $mode mode a password of $password.length characters is sent: $sent', async ({ mode, password, sent }) => {
    service({
      'POST /api/v1/auth/login': () => json(200, SESSION),
      'POST /api/v1/auth/register': () => json(201, { detail: 'ok' }),
    });
    const { user } = showScreen();
    if (mode === 'register') await toRegister(user);
    await fillIn(user, 'ann@example.com', password);
    await user.click(screen.getByRole('button', { name: mode === 'login' ? 'Sign in' : 'Create account' }));
    const posted = () => wire.calls.some((c) => c.method === 'POST');
    if (sent) await waitFor(() => expect(posted()).toBe(true));
    else {
      // Sends start synchronously on submit, so a refused form has sent nothing by now.
      expect(posted()).toBe(false);
      expect(screen.getByLabelText('Password')).toBeInvalid();
    }
  });
});

describe('signing in with a password', () => {
  it('asks for the code on "mfa_required", focuses it, and sends the typed digits next', async () => {
    const answers = [json(401, MFA), json(200, SESSION)];
    service({ 'POST /api/v1/auth/login': () => answers.shift() ?? json(500, {}) });
    const { user, onDone } = showScreen();
    await fillIn(user, 'ann@example.com', GOOD_PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Sign in' }));

    const codeField = await screen.findByLabelText('Authenticator code');
    expect(codeField).toHaveFocus();
    expect(screen.getByRole('alert')).toHaveTextContent('Enter the 6-digit code from your authenticator app.');
    expect(onDone).not.toHaveBeenCalled();

    await user.type(codeField, '123456{Enter}');
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(bodiesOf('/api/v1/auth/login')).toEqual([
      expect.objectContaining({ email: 'ann@example.com', password: GOOD_PASSWORD, totp_code: null }),
      expect.objectContaining({ email: 'ann@example.com', password: GOOD_PASSWORD, totp_code: '123456' }),
    ]);
  });

  it('sends null when the code field is left empty', async () => {
    service({ 'POST /api/v1/auth/login': () => json(401, MFA) });
    const { user } = showScreen();
    await fillIn(user, 'ann@example.com', GOOD_PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    await screen.findByLabelText('Authenticator code');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    await waitFor(() => expect(bodiesOf('/api/v1/auth/login')).toHaveLength(2));
    expect(bodiesOf('/api/v1/auth/login')[1]).toMatchObject({ totp_code: null });
  });

  it.each<[string, RouteHandler, string]>([
    ['a text detail', () => json(401, { detail: 'Invalid email or password.' }), 'Invalid email or password.'],
    ['too many failed tries', () => tooManyTries(), TOO_MANY_TRIES],
    ['a known code', () => json(403, { detail: { error: 'turnstile_required' } }), 'Please complete the human check and try again.'],
    ['an unknown code', () => json(403, { detail: { error: 'locked' } }), '{"error":"locked"}'],
    ['a page that is not JSON', () => text(502, '<html>bad gateway</html>'), 'The service is not answering properly (HTTP 502). Try again in a moment.'],
    ['a network failure', () => new TypeError('Failed to fetch'), 'Failed to fetch'],
  ])('shows %s as the error notice and keeps the fields', async (_, answer, shown) => {
    service({ 'POST /api/v1/auth/login': answer });
    const { user, onDone } = showScreen();
    await fillIn(user, 'ann@example.com', GOOD_PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.getByRole('alert')).toHaveClass('alert', 'err');
    expect(screen.getByLabelText('Email')).toHaveValue('ann@example.com');
    expect(screen.getByLabelText('Password')).toHaveValue(GOOD_PASSWORD);
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeEnabled();
    expect(onDone).not.toHaveBeenCalled();
    expect(bodiesOf('/api/v1/auth/login')).toHaveLength(1);
  });

  it('shows "Please wait..." on a disabled button while the sign-in is under way', async () => {
    const answer = deferred<Response>();
    service({ 'POST /api/v1/auth/login': () => answer.promise });
    const { user, onDone } = showScreen();
    await fillIn(user, 'ann@example.com', GOOD_PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(screen.getByRole('button', { name: 'Please wait...' })).toBeDisabled();
    await act(async () => answer.resolve(json(200, SESSION)));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('"Forgot your password?" leads to the forgotten-password route', async () => {
    service({});
    const { user } = showScreen();
    await user.click(screen.getByRole('button', { name: 'Forgot your password?' }));
    expect(window.location.hash).toBe('#/forgot');
  });
});

describe('registration', () => {
  it('keeps "Create account" disabled until the terms box is ticked, then sends the terms version', async () => {
    service({ 'POST /api/v1/auth/register': () => json(201, {}) });
    const { user } = showScreen();
    await fillIn(user, 'ann@example.com', GOOD_PASSWORD);
    await toRegister(user, false);
    expect(screen.getByRole('heading', { name: 'Create your account' })).toBeInTheDocument();
    // Switching modes keeps what was typed.
    expect(screen.getByLabelText('Email')).toHaveValue('ann@example.com');
    expect(screen.getByLabelText('Password')).toHaveValue(GOOD_PASSWORD);
    const submit = screen.getByRole('button', { name: 'Create account' });
    expect(submit).toBeDisabled();

    await user.click(screen.getByRole('checkbox'));
    await user.click(submit);
    expect(await screen.findByRole('alert')).toHaveTextContent('Check your email to verify your address, then sign in.');
    const [call] = wire.calls;
    expect(call?.body).toEqual({ email: 'ann@example.com', password: GOOD_PASSWORD, accepted_terms: '2026-11-15' });
    expect(call?.headers['content-type']).toBe('application/json');
    expect(call?.headers).not.toHaveProperty('authorization');
    expect(call?.headers).not.toHaveProperty('x-turnstile-token');
  });

  it('opens the legal pages in a new window without access to this one', async () => {
    service({});
    const { user } = showScreen();
    await toRegister(user, false);
    for (const [name, href] of [['Terms of Use', '/legal/terms.html'], ['Risk Disclosure', '/legal/risk.html']]) {
      const link = screen.getByRole('link', { name });
      expect(link).toHaveAttribute('href', href);
      expect(link).toHaveAttribute('target', '_blank');
      expect(link).toHaveAttribute('rel', 'noopener');
    }
  });

  it.each<[string, RouteHandler, boolean]>([
    ['no outbox route', () => json(404, { detail: 'Not Found' }), false],
    [
      'an outbox with a verification mail',
      () =>
        json(200, [
          { template: 'reset_password', payload: { token: 'r' } },
          { template: 'verify_email', payload: { token: 'tok-1' } },
        ]),
      true,
    ],
    ['an outbox that is not a list', () => json(200, { template: 'verify_email', payload: { token: 'tok-1' } }), false],
    ['an outbox with odd items', () => json(200, [null, 'x', { template: 'verify_email', payload: null }]), false],
    ['an unreachable outbox', () => new TypeError('Failed to fetch'), false],
  ])('after registering against %s, the development aid shows: %s', async (_, outbox, offered) => {
    service({ 'POST /api/v1/auth/register': () => json(201, {}), 'GET /api/v1/dev/outbox?to=a%2Bb%40example.com': outbox });
    const { user } = showScreen();
    await toRegister(user);
    await fillIn(user, 'a+b@example.com', GOOD_PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await waitFor(() => expect(wire.calls.map((c) => c.method)).toEqual(['POST', 'GET']));
    expect(wire.calls[1]?.headers).toEqual({});
    if (offered) await screen.findByRole('button', { name: 'Dev only: verify this email now' });
    else expect(screen.queryByRole('button', { name: 'Dev only: verify this email now' })).toBeNull();
    expect(screen.getByRole('alert')).toHaveTextContent('Check your email to verify your address, then sign in.');
  });

  it.each<[string, RouteHandler, string | null]>([
    ['accepted', () => json(200, { detail: 'Email verified' }), 'Email verified (dev). You can sign in now.'],
    ['refused', () => json(400, { detail: 'Invalid or expired token' }), 'Verification failed.'],
    ['unreachable', () => new TypeError('Failed to fetch'), null],
  ])('the development aid, when the verification is %s', async (_, verify, shown) => {
    service({
      'POST /api/v1/auth/register': () => json(201, {}),
      'GET /api/v1/dev/outbox?to=ann%40example.com': () => json(200, [{ template: 'verify_email', payload: { token: 'tok-1' } }]),
      'POST /api/v1/auth/verify-email': verify,
    });
    const { user } = showScreen();
    await toRegister(user);
    await fillIn(user, 'ann@example.com', GOOD_PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await user.click(await screen.findByRole('button', { name: 'Dev only: verify this email now' }));
    await waitFor(() => expect(bodiesOf('/api/v1/auth/verify-email')).toEqual([{ token: 'tok-1' }]));

    if (shown === 'Email verified (dev). You can sign in now.') {
      expect(await screen.findByRole('heading', { name: 'Welcome back' })).toBeInTheDocument();
      expect(screen.queryByRole('button', { name: 'Dev only: verify this email now' })).toBeNull();
    }
    if (shown) {
      await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(shown));
    } else {
      await Promise.resolve();
      expect(screen.getByRole('alert')).toHaveTextContent('Check your email to verify your address, then sign in.');
      expect(screen.getByRole('button', { name: 'Dev only: verify this email now' })).toBeInTheDocument();
    }
  });
});

describe('signing in with Google', () => {
  it('refuses a credential in register mode until the terms box is ticked', async () => {
    service({ 'POST /api/v1/auth/google': () => json(200, SESSION) });
    const { user, onDone } = showScreen();
    await toRegister(user, false);
    act(() => deliverCredential({ credential: 'g-cred' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Please tick the box to agree to the Terms first.');
    expect(bodiesOf('/api/v1/auth/google')).toEqual([]);
    expect(onDone).not.toHaveBeenCalled();
  });

  it('holds the credential when a code is needed and sends it again with the code, in register mode too', async () => {
    const answers = [json(401, MFA), json(200, SESSION)];
    service({ 'POST /api/v1/auth/google': () => answers.shift() ?? json(500, {}) });
    const { user, onDone } = showScreen();
    await toRegister(user);
    act(() => deliverCredential({ credential: 'g-cred' }));

    const codeField = await screen.findByLabelText('Authenticator code');
    expect(codeField).toHaveFocus();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Enter the 6-digit code from your authenticator app to finish signing in with Google.',
    );
    expect(screen.queryByLabelText('Email')).toBeNull();
    expect(screen.queryByLabelText('Password')).toBeNull();

    await user.type(codeField, '654321{Enter}');
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(bodiesOf('/api/v1/auth/google')).toEqual([
      expect.objectContaining({ credential: 'g-cred', totp_code: null }),
      expect.objectContaining({ credential: 'g-cred', totp_code: '654321' }),
    ]);
    expect(bodiesOf('/api/v1/auth/register')).toEqual([]);
  });

  it('keeps a held credential for another try after a wrong code', async () => {
    const answers = [json(401, MFA), json(401, { detail: 'Invalid code' }), json(200, SESSION)];
    service({ 'POST /api/v1/auth/google': () => answers.shift() ?? json(500, {}) });
    const { user, onDone } = showScreen();
    act(() => deliverCredential({ credential: 'g-cred' }));
    const codeField = await screen.findByLabelText('Authenticator code');
    await user.type(codeField, '000000{Enter}');
    expect(await screen.findByText('Invalid code')).toBeInTheDocument();
    await user.clear(codeField);
    await user.type(codeField, '111111{Enter}');
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(bodiesOf('/api/v1/auth/google').map((b) => (b as { credential: string }).credential)).toEqual([
      'g-cred',
      'g-cred',
      'g-cred',
    ]);
  });
});
