import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json, stubFetch, TOO_MANY_TRIES, tooManyTries, type RecordedWire, type WireCall } from '../testing/wire';

type Api = typeof import('../core/api');
type Dialog = typeof import('./StepUpDialog')['StepUpDialog'];

const PROTECTED = '/api/v1/risk/limits';
const STEP_UP = '/api/v1/auth/step-up';
const CHALLENGE = { detail: { error: 'step_up_required' } };

let api: Api;
let StepUpDialog: Dialog;
let deliverCredential: typeof import('./google')['deliverCredential'];
let wire: RecordedWire;

// The client keeps the grant and the handler in module memory: every test starts from a fresh page.
beforeEach(async () => {
  vi.resetModules();
  api = await import('../core/api');
  ({ StepUpDialog } = await import('./StepUpDialog'));
  ({ deliverCredential } = await import('./google'));
});

afterEach(() => {
  vi.unstubAllGlobals();
});

/** A service whose protected call needs a grant; the step-up accepts only "right password" (or Google). */
function service({ challengeEveryTime = false } = {}): RecordedWire {
  wire = stubFetch(
    fakeService({
      [`PUT ${PROTECTED}`]: (call: WireCall) =>
        call.headers['x-step-up'] === 'grant-1' && !challengeEveryTime ? json(200, { saved: true }) : json(403, CHALLENGE),
      [`POST ${STEP_UP}`]: (call: WireCall) => {
        const body = call.body as { password: string; google_credential: string | null };
        return body.password === 'right password' || body.google_credential
          ? json(200, { step_up_token: 'grant-1', expires_in: 300 })
          : json(401, { detail: 'Wrong password' });
      },
    }),
  );
  return wire;
}

function save(): Promise<unknown> {
  return api.apiRequest(PROTECTED, { method: 'PUT', body: '{}' });
}

/** Settles a request into what a page would show. */
function outcome(request: Promise<unknown>): Promise<unknown> {
  return request.then(
    (value) => value,
    (error: unknown) => `failed: ${api.errorMessage(error)}`,
  );
}

function stepUpBodies(): unknown[] {
  return wire.calls.filter((c) => c.path === STEP_UP).map((c) => c.body);
}

function showDialog(googleOnly = false) {
  const view = render(<StepUpDialog googleOnly={googleOnly} />, { wrapper: StrictMode });
  return { view, user: userEvent.setup({ delay: null }) };
}

describe('confirming with the password', () => {
  it('opens on a challenge, keeps a wrong password open with the refusal, and repeats the request once confirmed', async () => {
    service();
    const { user } = showDialog();
    expect(screen.queryByRole('dialog')).toBeNull();
    const result = outcome(save());

    const dialog = await screen.findByRole('dialog', { name: "Confirm it's you" });
    expect(dialog).toHaveClass('modal-bg', 'top');
    const password = screen.getByLabelText('Password');
    expect(password).toHaveValue('');
    expect(password).toHaveFocus();

    await user.type(password, 'wrong password');
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Wrong password');
    expect(screen.getByLabelText('Password')).toHaveValue('wrong password');

    await user.clear(password);
    await user.type(password, 'right password');
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    await expect(result).resolves.toEqual({ saved: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(wire.road()).toEqual([`PUT ${PROTECTED}`, `POST ${STEP_UP}`, `POST ${STEP_UP}`, `PUT ${PROTECTED}`]);
    expect(wire.calls.at(-1)?.headers['x-step-up']).toBe('grant-1');
    expect(stepUpBodies()).toEqual([
      { password: 'wrong password', totp_code: null, google_credential: null },
      { password: 'right password', totp_code: null, google_credential: null },
    ]);
  });

  it('shows a refusal for too many failed tries as its sentence, stays open, and confirms once the wait is over', async () => {
    let waitOver = false;
    wire = stubFetch(
      fakeService({
        [`PUT ${PROTECTED}`]: (call: WireCall) => (call.headers['x-step-up'] === 'grant-1' ? json(200, { saved: true }) : json(403, CHALLENGE)),
        [`POST ${STEP_UP}`]: () => (waitOver ? json(200, { step_up_token: 'grant-1', expires_in: 300 }) : tooManyTries()),
      }),
    );
    const { user } = showDialog();
    const result = outcome(save());
    await user.type(await screen.findByLabelText('Password'), 'right password');
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(TOO_MANY_TRIES);
    expect(screen.getByRole('dialog', { name: "Confirm it's you" })).toBeInTheDocument();
    expect(stepUpBodies()).toHaveLength(1);

    waitOver = true;
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    await expect(result).resolves.toEqual({ saved: true });
    expect(wire.road()).toEqual([`PUT ${PROTECTED}`, `POST ${STEP_UP}`, `POST ${STEP_UP}`, `PUT ${PROTECTED}`]);
  });

  it('Enter in the code field confirms with the typed code', async () => {
    service();
    const { user } = showDialog();
    const result = outcome(save());
    await user.type(await screen.findByLabelText('Password'), 'right password');
    await user.type(screen.getByLabelText('Authenticator code (if you use MFA)'), '123456{Enter}');
    await expect(result).resolves.toEqual({ saved: true });
    expect(stepUpBodies()).toEqual([{ password: 'right password', totp_code: '123456', google_credential: null }]);
  });

  it('a second challenge to the repeat fails the request without opening the dialog again', async () => {
    service({ challengeEveryTime: true });
    const { user } = showDialog();
    const result = outcome(save());
    await user.type(await screen.findByLabelText('Password'), 'right password{Enter}');
    await expect(result).resolves.toBe('failed: {"error":"step_up_required"}');
    expect(wire.road()).toEqual([`PUT ${PROTECTED}`, `POST ${STEP_UP}`, `PUT ${PROTECTED}`]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('several requests waiting', () => {
  it.each([
    { action: 'Confirm', shown: { saved: true } },
    { action: 'Cancel', shown: 'failed: Cancelled' },
  ])('share one dialog, and one $action settles them all', async ({ action, shown }) => {
    service();
    const { user } = showDialog();
    const first = outcome(save());
    await user.type(await screen.findByLabelText('Password'), 'right pass');
    const second = outcome(save());
    await waitFor(() => expect(wire.calls.filter((c) => c.method === 'PUT')).toHaveLength(2));
    // The later challenge joins the open dialog and leaves the typed text alone.
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.getByLabelText('Password')).toHaveValue('right pass');
    await user.type(screen.getByLabelText('Password'), 'word');

    await user.click(screen.getByRole('button', { name: action }));
    expect(await first).toEqual(shown);
    expect(await second).toEqual(shown);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(stepUpBodies()).toHaveLength(action === 'Confirm' ? 1 : 0);
  });

  it('starts again with empty fields after a cancel', async () => {
    service();
    const { user } = showDialog();
    const first = outcome(save());
    await user.type(await screen.findByLabelText('Password'), 'half typed');
    await user.type(screen.getByLabelText('Authenticator code (if you use MFA)'), '12');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(await first).toBe('failed: Cancelled');

    void outcome(save());
    expect(await screen.findByLabelText('Password')).toHaveValue('');
    expect(screen.getByLabelText('Authenticator code (if you use MFA)')).toHaveValue('');
  });

  it('fail with "Cancelled" when the dialog goes away', async () => {
    service();
    const { view } = showDialog();
    const waiting = outcome(save());
    await screen.findByRole('dialog');
    view.unmount();
    expect(await waiting).toBe('failed: Cancelled');
    expect(stepUpBodies()).toEqual([]);
  });
});

describe('a dialog that goes away', () => {
  it('unregisters itself: a later challenge reaches the caller as the refusal, with nothing asked', async () => {
    service();
    const { view } = showDialog();
    view.unmount();
    const failure = await save().then(
      () => null,
      (error: unknown) => error,
    );
    expect(api.codedDetail(failure)?.error).toBe('step_up_required');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(stepUpBodies()).toEqual([]);
  });

  it('leaves a dialog mounted after it answering challenges', async () => {
    service();
    const older = showDialog();
    const { user } = showDialog();
    older.view.unmount();
    const request = outcome(save());
    await user.type(await screen.findByLabelText('Password'), 'right password');
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await request).toEqual({ saved: true });
  });
});

describe('an account that signs in with Google only', () => {
  it('has no password field and no Confirm button, and confirms with a fresh Google credential', async () => {
    service();
    const { user } = showDialog(true);
    const result = outcome(save());
    await screen.findByRole('dialog');
    expect(screen.queryByLabelText('Password')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Confirm' })).toBeNull();
    expect(screen.getByText(/Your account signs in with Google/)).toBeInTheDocument();

    await user.type(screen.getByLabelText('Authenticator code (if you use MFA)'), '123456');
    act(() => deliverCredential({ credential: 'fresh-google' }));
    await expect(result).resolves.toEqual({ saved: true });
    expect(stepUpBodies()).toEqual([{ password: '', totp_code: '123456', google_credential: 'fresh-google' }]);
  });

  it('Enter in the code field sends the code without a credential', async () => {
    service();
    const { user } = showDialog(true);
    void outcome(save());
    await user.type(await screen.findByLabelText('Authenticator code (if you use MFA)'), '654321{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Wrong password');
    expect(stepUpBodies()).toEqual([{ password: '', totp_code: '654321', google_credential: null }]);
  });
});
