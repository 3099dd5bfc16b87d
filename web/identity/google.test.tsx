import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, recordedWire, stubFetch, text, type RecordedWire, type WireAnswer } from '../testing/wire';

type Google = typeof import('./google');
type Button = typeof import('./GoogleSignInButton');

const CONFIG_PATH = '/api/v1/auth/google/config';
const ENABLED = { enabled: true, client_id: 'client-123.apps.example' };

let google: Google;
let GoogleSignInButton: Button['GoogleSignInButton'];
let wire: RecordedWire;

// The configuration, the script load and the credential receiver live for the page's life:
// each test starts from a freshly loaded page.
beforeEach(async () => {
  vi.resetModules();
  google = await import('./google');
  ({ GoogleSignInButton } = await import('./GoogleSignInButton'));
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.google;
  document.head.querySelectorAll('script').forEach((s) => s.remove());
});

function onWire(configAnswers: WireAnswer[]): RecordedWire {
  wire = stubFetch(recordedWire([], { [CONFIG_PATH]: configAnswers }));
  return wire;
}

function googleScripts(): HTMLScriptElement[] {
  return [...document.head.querySelectorAll<HTMLScriptElement>('script')].filter(
    (s) => s.src === 'https://accounts.google.com/gsi/client',
  );
}

function fakeGoogleClient() {
  const id = {
    initialize: vi.fn(),
    renderButton: vi.fn((slot: HTMLElement) => {
      const drawn = document.createElement('div');
      drawn.textContent = 'Google button';
      slot.append(drawn);
    }),
  };
  return id;
}

/** Lets the pending script element finish loading, with Google's client now on the page. */
function finishScriptLoad(id = fakeGoogleClient()) {
  const script = googleScripts().at(-1);
  if (!script) throw new Error('no Google script was inserted');
  window.google = { accounts: { id } };
  act(() => {
    script.dispatchEvent(new Event('load'));
  });
  return id;
}

function failScriptLoad() {
  const script = googleScripts().at(-1);
  if (!script) throw new Error('no Google script was inserted');
  act(() => {
    script.dispatchEvent(new Event('error'));
  });
}

describe('Google sign-in configuration', () => {
  it('is requested once per page, however often a button is shown', async () => {
    onWire([json(200, { enabled: false, client_id: null })]);
    const first = render(<GoogleSignInButton onCredential={() => {}} />);
    await waitFor(() => expect(wire.calls).toHaveLength(1));
    first.unmount();
    render(<GoogleSignInButton onCredential={() => {}} text="continue_with" />);
    await google.getGoogleSignInConfig();
    expect(wire.road()).toEqual([`GET ${CONFIG_PATH}`]);
    // A plain GET: no JSON content type, no credentials of any kind.
    expect(wire.calls[0]?.headers).toEqual({});
  });

  it.each<[string, WireAnswer]>([
    ['a network failure', new TypeError('Failed to fetch')],
    ['a body that is not JSON', text(502, '<html>Bad gateway</html>')],
  ])('%s turns Google off and is remembered until a reload', async (_, answer) => {
    onWire([answer, json(200, ENABLED)]);
    await expect(google.getGoogleSignInConfig()).resolves.toEqual({ enabled: false, client_id: null });
    await expect(google.getGoogleSignInConfig()).resolves.toEqual({ enabled: false, client_id: null });
    expect(wire.calls).toHaveLength(1);
  });
});

describe('loading Google client script', () => {
  it('inserts one script for any number of callers, and a new one after a failure', async () => {
    const first = google.loadGoogleIdentityScript();
    const second = google.loadGoogleIdentityScript();
    expect(googleScripts()).toHaveLength(1);
    expect(googleScripts()[0]?.async).toBe(true);
    failScriptLoad();
    await expect(first).rejects.toThrow('Google sign-in failed to load');
    await expect(second).rejects.toThrow('Google sign-in failed to load');

    const retry = google.loadGoogleIdentityScript();
    expect(googleScripts()).toHaveLength(1); // the failed element was taken out
    finishScriptLoad();
    await expect(retry).resolves.toBeUndefined();
  });

  it('completes at once, without a script, when Google client is already there', async () => {
    window.google = { accounts: { id: fakeGoogleClient() } };
    await google.loadGoogleIdentityScript();
    expect(googleScripts()).toHaveLength(0);
  });
});

describe('GoogleSignInButton', () => {
  it('initialises Google client in popup mode and draws the button with the given wording', async () => {
    onWire([json(200, ENABLED)]);
    const { container } = render(<GoogleSignInButton onCredential={() => {}} text="signup_with" />);
    expect(container.firstElementChild).not.toBeVisible();
    await waitFor(() => expect(googleScripts()).toHaveLength(1));
    const id = finishScriptLoad();

    await waitFor(() => expect(screen.getByText('Google button')).toBeVisible());
    expect(screen.getByText('or')).toBeVisible();
    expect(id.initialize).toHaveBeenCalledWith({
      client_id: ENABLED.client_id,
      callback: expect.any(Function),
      ux_mode: 'popup',
    });
    expect(id.renderButton).toHaveBeenCalledWith(screen.getByLabelText('Sign in with Google'), {
      theme: 'outline',
      size: 'large',
      text: 'signup_with',
      shape: 'pill',
      width: 320,
    });
  });

  it.each([
    { enabled: false, client_id: 'client-123' },
    { enabled: true, client_id: '' },
    { enabled: true, client_id: null },
    { detail: 'Not Found' },
  ])('stays hidden and loads nothing for the configuration %j', async (config) => {
    onWire([json(200, config)]);
    const { container } = render(<GoogleSignInButton onCredential={() => {}} />);
    await waitFor(() => expect(wire.calls).toHaveLength(1));
    await google.getGoogleSignInConfig();
    await Promise.resolve();
    expect(googleScripts()).toHaveLength(0);
    expect(container.firstElementChild).not.toBeVisible();
  });

  it('stays hidden after a failed script load and tries again at the next showing', async () => {
    onWire([json(200, ENABLED)]);
    const first = render(<GoogleSignInButton onCredential={() => {}} />);
    await waitFor(() => expect(googleScripts()).toHaveLength(1));
    failScriptLoad();
    await Promise.resolve();
    expect(first.container.firstElementChild).not.toBeVisible();
    first.unmount();

    render(<GoogleSignInButton onCredential={() => {}} />);
    await waitFor(() => expect(googleScripts()).toHaveLength(1));
    finishScriptLoad();
    await waitFor(() => expect(screen.getByText('Google button')).toBeVisible());
    expect(wire.calls).toHaveLength(1);
  });

  it('hands the credential, unchanged, to the owner of the button drawn last', async () => {
    onWire([json(200, ENABLED)]);
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<GoogleSignInButton onCredential={first} />);
    await waitFor(() => expect(googleScripts()).toHaveLength(1));
    const id = finishScriptLoad();
    await waitFor(() => expect(id.initialize).toHaveBeenCalled());
    const callback = id.initialize.mock.calls[0]?.[0].callback as (r: { credential: string }) => void;

    view.rerender(<GoogleSignInButton onCredential={second} />);
    callback({ credential: 'header.payload.signature' });
    expect(second).toHaveBeenCalledWith('header.payload.signature');
    expect(first).not.toHaveBeenCalled();
  });
});
