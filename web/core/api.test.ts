import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, json, recordedWire, stubFetch, text, TOO_MANY_TRIES, tooManyTries, type RecordedWire, type WireAnswer } from '../testing/wire';

type Api = typeof import('./api');

const SESSION_1 = { access_token: 'at-1', refresh_token: 'rt-1', device_id: 'dev-1' };
const SESSION_2 = { access_token: 'at-2', refresh_token: 'rt-2', device_id: 'dev-1' };
const STEP_UP_CHALLENGE = { detail: { error: 'step_up_required' } };

let api: Api;
let wire: RecordedWire;

// Every test gets a fresh module: the client keeps its session in module memory.
beforeEach(async () => {
  vi.resetModules();
  api = await import('./api');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function onWire(queue: WireAnswer[], byPath: Record<string, WireAnswer[]> = {}): RecordedWire {
  wire = stubFetch(recordedWire(queue, byPath));
  return wire;
}

/** Signs in through the wire so the client holds SESSION_1. */
async function signedIn(): Promise<void> {
  stubFetch(recordedWire([json(200, SESSION_1)]));
  await api.login('a@example.com', 'correct horse battery');
}

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected the call to fail');
}

describe('request headers', () => {
  it('a GET carries the JSON content type, no body and, with nobody signed in, no Authorization', async () => {
    onWire([json(200, { ok: true })]);
    await api.apiRequest('/api/v1/market/indices');
    const [call] = wire.calls;
    expect(call).toMatchObject({ method: 'GET', body: null, credentials: 'omit' });
    expect(call?.headers['content-type']).toBe('application/json');
    expect(call?.headers).not.toHaveProperty('authorization');
    expect(call?.headers).not.toHaveProperty('x-step-up');
  });

  it('a signed-in request carries the bearer token, which overrides a caller header of that name', async () => {
    await signedIn();
    onWire([json(200, {})]);
    await api.rawRequest('/api/v1/me', { headers: { authorization: 'Bearer forged' } });
    expect(wire.calls[0]?.headers.authorization).toBe('Bearer at-1');
  });

  it('the human-check token goes out on unauthenticated calls only', async () => {
    api.setHumanCheckToken('human-1');
    expect(api.humanCheckHeaders()).toEqual({ 'X-Turnstile-Token': 'human-1' });
    onWire([json(200, {}), json(200, {})]);
    await api.rawRequest('/api/v1/auth/password/forgot', { method: 'POST', body: '{}' }, false);
    await api.rawRequest('/api/v1/me');
    expect(wire.calls[0]?.headers['x-turnstile-token']).toBe('human-1');
    expect(wire.calls[1]?.headers).not.toHaveProperty('x-turnstile-token');
  });
});

describe('step-up grant lifetime', () => {
  it.each([
    { expiresIn: 300, after: 0, sent: true },
    { expiresIn: 300, after: 284_999, sent: true },
    { expiresIn: 300, after: 285_000, sent: false },
    { expiresIn: 15, after: 0, sent: false },
    { expiresIn: 10, after: 0, sent: false },
  ])('a grant of $expiresIn s, $after ms later: sent=$sent', async ({ expiresIn, after, sent }) => {
    vi.useFakeTimers({ now: new Date('2026-03-02T15:00:00Z'), toFake: ['Date'] });
    await signedIn();
    onWire([json(200, { step_up_token: 'su-1', expires_in: expiresIn }), json(200, {})]);
    await api.stepUp('pw');
    vi.setSystemTime(Date.now() + after);
    await api.apiRequest('/api/v1/risk');
    expect(wire.calls[1]?.headers['x-step-up']).toBe(sent ? 'su-1' : undefined);
  });

  it('the step-up call carries the access token and the body fields in order, an empty code as null', async () => {
    await signedIn();
    onWire([json(200, { step_up_token: 'su-1', expires_in: 300 })]);
    await api.stepUp('pw', '', null);
    expect(wire.calls[0]?.headers.authorization).toBe('Bearer at-1');
    expect(JSON.stringify(wire.calls[0]?.body)).toBe(
      '{"password":"pw","totp_code":null,"google_credential":null}',
    );
  });

  it('a refused step-up fails as ApiError and holds no grant', async () => {
    await signedIn();
    onWire([json(403, { detail: 'Incorrect password' }), json(200, {})]);
    const failure = await failureOf(api.stepUp('wrong'));
    expect(failure).toBeInstanceOf(api.ApiError);
    expect(api.errorMessage(failure)).toBe('Incorrect password');
    await api.apiRequest('/api/v1/risk');
    expect(wire.calls[1]?.headers).not.toHaveProperty('x-step-up');
  });
});

describe('the road of one request', () => {
  const challengedThenConfirmed = () => {
    // The handler the dialog would register: confirm with the password at once.
    api.setStepUpHandler(() => api.stepUp('pw'));
  };

  it.each([
    {
      name: 'a 401 with no refresh token anywhere sends no refresh and fails as 401',
      signed: false,
      answers: [json(401, { detail: 'Not authenticated' })],
      road: ['GET /api/v1/x'],
      outcome: { status: 401, text: 'Not authenticated' },
    },
    {
      name: '401, renewing refresh, repeat 200 yields the repeat',
      signed: true,
      answers: [json(401, {}), json(200, SESSION_2), json(200, { n: 2 })],
      road: ['GET /api/v1/x', 'POST /api/v1/auth/refresh', 'GET /api/v1/x'],
      outcome: { value: { n: 2 } },
    },
    {
      name: '401, renewing refresh, step-up challenge, confirmation, repeat 200',
      signed: true,
      handler: true,
      answers: [
        json(401, {}),
        json(200, SESSION_2),
        json(403, STEP_UP_CHALLENGE),
        json(200, { step_up_token: 'su-1', expires_in: 300 }),
        json(200, { saved: true }),
      ],
      road: [
        'GET /api/v1/x',
        'POST /api/v1/auth/refresh',
        'GET /api/v1/x',
        'POST /api/v1/auth/step-up',
        'GET /api/v1/x',
      ],
      outcome: { value: { saved: true } },
    },
    {
      name: 'a 401 to the repeat after a step-up is not refreshed',
      signed: true,
      handler: true,
      answers: [
        json(403, STEP_UP_CHALLENGE),
        json(200, { step_up_token: 'su-1', expires_in: 300 }),
        json(401, { detail: 'Token expired' }),
      ],
      road: ['GET /api/v1/x', 'POST /api/v1/auth/step-up', 'GET /api/v1/x'],
      outcome: { status: 401, text: 'Token expired' },
    },
    {
      name: 'a second challenge to the repeat after a step-up is not answered again',
      signed: true,
      handler: true,
      answers: [
        json(403, STEP_UP_CHALLENGE),
        json(200, { step_up_token: 'su-1', expires_in: 300 }),
        json(403, STEP_UP_CHALLENGE),
      ],
      road: ['GET /api/v1/x', 'POST /api/v1/auth/step-up', 'GET /api/v1/x'],
      outcome: { status: 403, text: '{"error":"step_up_required"}' },
    },
    {
      name: 'a 401 to the repeat after a refresh is not refreshed again',
      signed: true,
      answers: [json(401, {}), json(200, SESSION_2), json(401, { detail: 'Still no' })],
      road: ['GET /api/v1/x', 'POST /api/v1/auth/refresh', 'GET /api/v1/x'],
      outcome: { status: 401, text: 'Still no' },
    },
    {
      name: 'without a registered handler a challenge fails as 403',
      signed: true,
      answers: [json(403, STEP_UP_CHALLENGE)],
      road: ['GET /api/v1/x'],
      outcome: { status: 403, text: '{"error":"step_up_required"}' },
    },
    {
      name: 'a 429 for too many failed tries is its sentence: no refresh, no repeat, no confirmation',
      signed: true,
      handler: true,
      answers: [tooManyTries()],
      road: ['GET /api/v1/x'],
      outcome: { status: 429, text: TOO_MANY_TRIES },
    },
    {
      name: 'a 403 of another kind is a plain refusal',
      signed: true,
      handler: true,
      answers: [json(403, { detail: { error: 'kill_switch_engaged' } })],
      road: ['GET /api/v1/x'],
      outcome: { status: 403, text: 'The kill switch is on. Release it first.' },
    },
  ])('$name', async ({ signed, handler, answers, road, outcome }) => {
    if (signed) await signedIn();
    if (handler) challengedThenConfirmed();
    onWire(answers);
    const call = api.apiRequest('/api/v1/x');
    if ('value' in outcome) {
      await expect(call).resolves.toEqual(outcome.value);
    } else {
      const failure = await failureOf(call);
      expect(failure).toBeInstanceOf(api.ApiError);
      expect((failure as InstanceType<Api['ApiError']>).status).toBe(outcome.status);
      expect(api.errorMessage(failure)).toBe(outcome.text);
    }
    expect(wire.road()).toEqual(road);
  });

  it('the refresh goes without the access token; the repeats carry the tokens held at that moment', async () => {
    await signedIn();
    challengedThenConfirmed();
    onWire([
      json(401, {}),
      json(200, SESSION_2),
      json(403, STEP_UP_CHALLENGE),
      json(200, { step_up_token: 'su-1', expires_in: 300 }),
      json(200, {}),
    ]);
    await api.apiRequest('/api/v1/x', { method: 'PUT', body: '{"a":1}' });
    const [first, refresh, second, stepUp, last] = wire.calls;
    expect(first?.headers.authorization).toBe('Bearer at-1');
    expect(refresh?.headers).not.toHaveProperty('authorization');
    expect(refresh?.body).toEqual({ refresh_token: 'rt-1' });
    expect(second?.headers.authorization).toBe('Bearer at-2');
    expect(second?.headers).not.toHaveProperty('x-step-up');
    expect(stepUp?.headers.authorization).toBe('Bearer at-2');
    expect(last).toMatchObject({ method: 'PUT', body: { a: 1 } });
    expect(last?.headers['x-step-up']).toBe('su-1');
    expect(sessionStorage.getItem('quil_rt')).toBe('rt-2');
  });

  it('a refused refresh drops the session, the stored token and the grant', async () => {
    await signedIn();
    onWire([
      json(200, { step_up_token: 'su-1', expires_in: 300 }),
      json(401, { detail: 'Expired' }),
      json(401, { detail: 'Refresh token refused' }),
      json(401, {}),
    ]);
    await api.stepUp('pw');
    const failure = await failureOf(api.apiRequest('/api/v1/x'));
    expect(api.errorMessage(failure)).toBe('Expired');
    expect(sessionStorage.getItem('quil_rt')).toBeNull();
    await failureOf(api.apiRequest('/api/v1/y'));
    expect(wire.road()).toEqual([
      'POST /api/v1/auth/step-up',
      'GET /api/v1/x',
      'POST /api/v1/auth/refresh',
      'GET /api/v1/y',
    ]);
    expect(wire.calls[3]?.headers).not.toHaveProperty('authorization');
    expect(wire.calls[3]?.headers).not.toHaveProperty('x-step-up');
  });

  it.each([
    { name: 'a network failure', answer: new TypeError('Failed to fetch'), text: 'Failed to fetch' },
    { name: 'an unreadable 2xx answer', answer: text(200, '<html>'), text: 'The service sent an answer this app cannot read.' },
  ])('$name during a refresh fails the call with a readable message and keeps the stored token', async ({ answer, text: expected }) => {
    sessionStorage.setItem('quil_rt', 'rt-stored');
    onWire([json(401, {}), answer]);
    const failure = await failureOf(api.apiRequest('/api/v1/x'));
    expect(failure).not.toBeInstanceOf(api.ApiError);
    expect(api.errorMessage(failure)).toBe(expected);
    expect(sessionStorage.getItem('quil_rt')).toBe('rt-stored');
    expect(wire.road()).toEqual(['GET /api/v1/x', 'POST /api/v1/auth/refresh']);
  });
});

describe('answers', () => {
  it.each([
    { name: 'a 200 with an empty body yields an empty object', answer: text(200, '', 'application/json'), value: {} },
    { name: 'a 200 that is not JSON yields an empty object', answer: text(200, 'ok'), value: {} },
    { name: 'a 204 yields nothing', answer: json(204), value: undefined },
    { name: 'a 200 list is passed through', answer: json(200, [1, 2]), value: [1, 2] },
  ])('$name', async ({ answer, value }) => {
    onWire([answer]);
    await expect(api.apiRequest('/api/v1/x')).resolves.toEqual(value);
  });

  it.each([
    {
      name: 'a 502 with an HTML body',
      answer: text(502, '<html>Bad gateway</html>'),
      status: 502,
      message: '{}',
      shown: 'The service is not answering properly (HTTP 502). Try again in a moment.',
    },
    {
      name: 'a 404 with an empty body',
      answer: text(404, ''),
      status: 404,
      message: '{}',
      shown: 'The service refused this request (HTTP 404).',
    },
    { name: 'a body without detail', answer: json(400, { oops: 1 }), status: 400, message: '{"oops":1}', shown: '{"oops":1}' },
    { name: 'a null detail', answer: json(409, { detail: null }), status: 409, message: '{"detail":null}', shown: '{"detail":null}' },
    { name: 'a text detail', answer: json(404, { detail: 'Not found' }), status: 404, message: 'Not found', shown: 'Not found' },
  ])('$name fails as ApiError with its message, shown as "$shown"', async ({ answer, status, message, shown }) => {
    onWire([answer]);
    const failure = await failureOf(api.apiRequest('/api/v1/x'));
    expect(failure).toMatchObject({ name: 'ApiError', status, message });
    expect(api.errorMessage(failure)).toBe(shown);
  });
});

describe('errorMessage', () => {
  it.each([
    { detail: [{ msg: 'email: not valid' }, { msg: 'password: too short' }], text: 'email: not valid; password: too short' },
    { detail: [{ loc: ['body'] }, { msg: '' }], text: 'Invalid input' },
    { detail: [], text: 'Invalid input' },
    { detail: 'Plain words', text: 'Plain words' },
    {
      detail: { error: 'not_ready_for_live', failed: ['30 days of paper trading', 'Sharpe above 0.5'], can_override: true },
      text: 'Not ready for real money. Still failing: 30 days of paper trading; Sharpe above 0.5',
    },
    { detail: { error: 'not_ready_for_live' }, text: 'Not ready for real money. Still failing: ' },
    { detail: { error: 'confirmation_mismatch', type_exactly: 'DISCONNECT' }, text: 'Type exactly: DISCONNECT' },
    {
      detail: { error: 'backtest_failed', reasons: ['drawdown 40%', 'too few trades'] },
      text: 'The backtest did not pass the safety gate: drawdown 40%; too few trades',
    },
    { detail: { error: 'turnstile_failed' }, text: 'Please complete the human check and try again.' },
    { detail: { error: 'live_trading_disabled' }, text: 'Real-money trading is switched off on this server.' },
    { detail: { error: 'made_up_code', extra: 1 }, text: '{"error":"made_up_code","extra":1}' },
    { detail: { error: 'toString' }, text: '{"error":"toString"}' },
    { detail: {}, text: 'The service refused this request (HTTP 400).' },
  ])('detail $detail reads "$text"', ({ detail, text: expected }) => {
    expect(api.errorMessage(new api.ApiError(400, detail))).toBe(expected);
  });

  it.each([
    { failure: new TypeError('Load failed'), text: 'Load failed' },
    { failure: new Error('Cancelled'), text: 'Cancelled' },
    { failure: 'a string', text: 'Something went wrong' },
    { failure: undefined, text: 'Something went wrong' },
    { failure: { message: 'looks like an error' }, text: 'Something went wrong' },
  ])('a non-service failure $failure reads "$text"', ({ failure, text: expected }) => {
    expect(api.errorMessage(failure)).toBe(expected);
  });
});

describe('session calls', () => {
  it('the first login sends device_id null, the next sends the device the service gave', async () => {
    onWire([json(200, SESSION_1), json(204), json(200, SESSION_2)]);
    await api.login('a@example.com', 'pw-1', '123456');
    api.logout();
    await api.login('a@example.com', 'pw-1');
    const logins = wire.calls.filter((c) => c.path === '/api/v1/auth/login');
    expect(JSON.stringify(logins[0]?.body)).toBe(
      '{"email":"a@example.com","password":"pw-1","totp_code":"123456","device_id":null,"device_label":"Morlesk desktop"}',
    );
    expect(logins[1]?.body).toMatchObject({ totp_code: null, device_id: 'dev-1' });
    expect(logins.every((c) => !('authorization' in c.headers))).toBe(true);
  });

  it('Google sign-in posts the credential the same way', async () => {
    onWire([json(200, SESSION_1)]);
    await api.loginWithGoogle('google-jwt');
    expect(wire.road()).toEqual(['POST /api/v1/auth/google']);
    expect(JSON.stringify(wire.calls[0]?.body)).toBe(
      '{"credential":"google-jwt","totp_code":null,"device_id":null,"device_label":"Morlesk desktop"}',
    );
  });

  it('a refused login changes nothing', async () => {
    await signedIn();
    onWire([json(403, { detail: { error: 'mfa_required' } }), json(200, {})]);
    const failure = await failureOf(api.login('a@example.com', 'pw'));
    expect(api.codedDetail(failure)?.error).toBe('mfa_required');
    expect(sessionStorage.getItem('quil_rt')).toBe('rt-1');
    expect(localStorage.getItem('quil_device')).toBe('dev-1');
    await api.apiRequest('/api/v1/me');
    expect(wire.calls[1]?.headers.authorization).toBe('Bearer at-1');
  });

  it('a 2xx login without a session in it is a failure, not a sign-in', async () => {
    onWire([json(200, { ok: true })]);
    await failureOf(api.login('a@example.com', 'pw'));
    expect(sessionStorage.getItem('quil_rt')).toBeNull();
  });

  it('sign-out with no session sends nothing', () => {
    onWire([]);
    api.logout();
    expect(wire.calls).toEqual([]);
  });

  it('sign-out sends its notice, returns before the answer, and no grant goes out afterwards', async () => {
    await signedIn();
    const never = deferred<Response>();
    onWire([json(200, { step_up_token: 'su-1', expires_in: 3600 }), never.promise, json(401, {})]);
    await api.stepUp('pw');
    api.logout();
    expect(wire.road()).toEqual(['POST /api/v1/auth/step-up', 'POST /api/v1/auth/logout']);
    expect(wire.calls[1]?.body).toEqual({ refresh_token: 'rt-1' });
    expect(wire.calls[1]?.headers).not.toHaveProperty('authorization');
    expect(sessionStorage.getItem('quil_rt')).toBeNull();
    expect(localStorage.getItem('quil_device')).toBe('dev-1');
    await failureOf(api.apiRequest('/api/v1/me'));
    expect(wire.calls[2]?.headers).not.toHaveProperty('x-step-up');
    expect(wire.calls[2]?.headers).not.toHaveProperty('authorization');
    never.reject(new TypeError('offline'));
  });

  it('resume sends nothing without a stored token, and renews with one', async () => {
    onWire([json(200, SESSION_2), json(200, {})]);
    await expect(api.resumeSession()).resolves.toBe(false);
    expect(wire.calls).toEqual([]);
    sessionStorage.setItem('quil_rt', 'rt-stored');
    await expect(api.resumeSession()).resolves.toBe(true);
    await api.apiRequest('/api/v1/me');
    expect(wire.calls[0]?.body).toEqual({ refresh_token: 'rt-stored' });
    expect(wire.calls[1]?.headers.authorization).toBe('Bearer at-2');
  });

  it('a refresh answered after sign-out does not sign the person back in', async () => {
    await signedIn();
    const late = deferred<Response>();
    onWire([json(401, {}), late.promise]);
    const call = api.apiRequest('/api/v1/x');
    await vi.waitFor(() => expect(wire.calls).toHaveLength(2));
    onWire([json(200, {})]);
    api.logout();
    late.resolve(json(200, SESSION_2));
    await failureOf(call);
    expect(sessionStorage.getItem('quil_rt')).toBeNull();
  });
});

describe('requests at the same time', () => {
  it('three requests meeting 401 together send one refresh and are each repeated once', async () => {
    await signedIn();
    const refresh = deferred<Response>();
    onWire([], {
      '/api/v1/a': [json(401, {}), json(200, 'a')],
      '/api/v1/b': [json(401, {}), json(200, 'b')],
      '/api/v1/c': [json(401, {}), json(200, 'c')],
      '/api/v1/auth/refresh': [refresh.promise],
    });
    const calls = Promise.all(['/api/v1/a', '/api/v1/b', '/api/v1/c'].map((p) => api.apiRequest(p)));
    await vi.waitFor(() => expect(wire.calls).toHaveLength(4));
    refresh.resolve(json(200, SESSION_2));
    await expect(calls).resolves.toEqual(['a', 'b', 'c']);
    expect(wire.road().filter((r) => r.endsWith('/refresh'))).toHaveLength(1);
    const repeats = wire.calls.slice(4);
    expect(repeats).toHaveLength(3);
    expect(repeats.every((c) => c.headers.authorization === 'Bearer at-2')).toBe(true);
  });

  it('a 401 that arrives after another request renewed the session is repeated without a refresh', async () => {
    await signedIn();
    const slow401 = deferred<Response>();
    onWire([], {
      '/api/v1/slow': [slow401.promise, json(200, 'slow')],
      '/api/v1/fast': [json(401, {}), json(200, 'fast')],
      '/api/v1/auth/refresh': [json(200, SESSION_2)],
    });
    const slow = api.apiRequest('/api/v1/slow');
    await expect(api.apiRequest('/api/v1/fast')).resolves.toBe('fast');
    slow401.resolve(json(401, {}));
    await expect(slow).resolves.toBe('slow');
    expect(wire.road().filter((r) => r.endsWith('/refresh'))).toHaveLength(1);
  });

  describe('two requests challenged at once', () => {
    // Mirrors the dialog: one confirmation serves every request waiting at that moment.
    function coalescingHandler() {
      let pending: ReturnType<typeof deferred<void>> | null = null;
      const calls: number[] = [];
      api.setStepUpHandler(() => {
        calls.push(Date.now());
        pending ??= deferred<void>();
        return pending.promise;
      });
      return {
        calls,
        async confirm() {
          await api.stepUp('pw');
          pending?.resolve();
          pending = null;
        },
        cancel() {
          pending?.reject(new Error('Cancelled'));
          pending = null;
        },
      };
    }

    function challengeBoth() {
      onWire([], {
        '/api/v1/a': [json(403, STEP_UP_CHALLENGE), json(200, 'a')],
        '/api/v1/b': [json(403, STEP_UP_CHALLENGE), json(200, 'b')],
        '/api/v1/auth/step-up': [json(200, { step_up_token: 'su-1', expires_in: 300 })],
      });
      return [api.apiRequest('/api/v1/a'), api.apiRequest('/api/v1/b')] as const;
    }

    it('one confirmation repeats both with the grant', async () => {
      await signedIn();
      const dialog = coalescingHandler();
      const [a, b] = challengeBoth();
      await vi.waitFor(() => expect(dialog.calls).toHaveLength(2));
      await dialog.confirm();
      await expect(Promise.all([a, b])).resolves.toEqual(['a', 'b']);
      const repeats = wire.calls.filter((c) => c.headers['x-step-up'] === 'su-1');
      expect(repeats.map((c) => c.path).sort()).toEqual(['/api/v1/a', '/api/v1/b']);
      expect(wire.road().filter((r) => r.endsWith('/step-up'))).toHaveLength(1);
    });

    it('one cancel fails both with "Cancelled"', async () => {
      await signedIn();
      const dialog = coalescingHandler();
      const [a, b] = challengeBoth();
      await vi.waitFor(() => expect(dialog.calls).toHaveLength(2));
      dialog.cancel();
      const failures = await Promise.all([failureOf(a), failureOf(b)]);
      expect(failures.map((f) => api.errorMessage(f))).toEqual(['Cancelled', 'Cancelled']);
      expect(wire.calls).toHaveLength(2);
    });

    it.each([
      { name: 'withdrawing the handler', act: () => api.setStepUpHandler(null) },
      { name: 'signing out', act: () => api.logout() },
    ])('$name fails the waiting requests with "Cancelled" instead of leaving them hanging', async ({ act }) => {
      await signedIn();
      const dialog = coalescingHandler();
      const [a, b] = challengeBoth();
      await vi.waitFor(() => expect(dialog.calls).toHaveLength(2));
      onWire([json(200, {})]);
      act();
      const failures = await Promise.all([failureOf(a), failureOf(b)]);
      expect(failures.map((f) => api.errorMessage(f))).toEqual(['Cancelled', 'Cancelled']);
    });
  });

  it('a handler that fails passes its own error to the caller unchanged', async () => {
    await signedIn();
    const own = new Error('Dialog broke');
    api.setStepUpHandler(() => Promise.reject(own));
    onWire([json(403, STEP_UP_CHALLENGE)]);
    await expect(api.apiRequest('/api/v1/x')).rejects.toBe(own);
  });
});

describe('what reaches web storage', () => {
  it('only quil_rt and quil_device are written; the access and step-up tokens never are', async () => {
    const writes: string[] = [];
    const realSetItem = Storage.prototype.setItem;
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      writes.push(`${key}=${value}`);
      realSetItem.call(this, key, value);
    });
    onWire([
      json(200, SESSION_1),
      json(200, { step_up_token: 'su-secret', expires_in: 300 }),
      json(401, {}),
      json(200, SESSION_2),
      json(200, {}),
    ]);
    await api.login('a@example.com', 'pw');
    await api.stepUp('pw');
    await api.apiRequest('/api/v1/x');
    api.logout();
    spy.mockRestore();
    expect(new Set(writes.map((w) => w.split('=')[0]))).toEqual(new Set(['quil_rt', 'quil_device']));
    const stored = [...Object.values({ ...sessionStorage }), ...Object.values({ ...localStorage })].join(' ');
    for (const secret of ['at-1', 'at-2', 'su-secret']) {
      expect(writes.join(' ')).not.toContain(secret);
      expect(stored).not.toContain(secret);
    }
  });
});
