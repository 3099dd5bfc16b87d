// The page application's only road to the trading service, and the keeper of
// the signed-in session. The access token and the step-up token live in this
// module's memory only; web storage holds the refresh token (session storage)
// and the device identity (local storage).

import type { CodedDetail, GoogleLoginRequest, LoginRequest, LogoutRequest, RefreshRequest, Session, StepUpRequest } from '../../contract';
import { STEP_UP_REQUIRED } from '../../contract';

export const API_BASE: string = __MORLESK_API_URL__.replace(/\/+$/, '');

const REFRESH_TOKEN_KEY = 'quil_rt';
const DEVICE_KEY = 'quil_device';
const DEVICE_LABEL = 'Morlesk desktop';
/** A grant is dropped this long before the service would refuse it. */
const GRANT_MARGIN_SECONDS = 15;

export interface StepUpGrant {
  token: string;
  /** Clock time in milliseconds after which the grant is no longer sent. */
  exp: number;
}

/** Answers a step-up challenge: settles once a fresh grant is held, fails when the person gives up. */
export type StepUpHandler = () => Promise<unknown>;

export interface RequestOptions extends Omit<RequestInit, 'method' | 'body' | 'headers'> {
  method?: string;
  /** JSON text the caller has already written. */
  body?: string;
  headers?: Record<string, string>;
}

// ---------------------------------------------------------------------------
// Page-wide state.

let session: Session | null = null;
let grant: StepUpGrant | null = null;
let humanCheckToken = '';
let stepUpHandler: StepUpHandler | null = null;
let refreshInFlight: Promise<boolean> | null = null;
/** Rises whenever the session is replaced or dropped, so late answers cannot revive an old one. */
let sessionGeneration = 0;
/** Requests waiting for the step-up handler, kept so they can be failed when nobody will answer. */
const waitingForStepUp = new Set<(reason: Error) => void>();

// ---------------------------------------------------------------------------
// Errors.

export class ApiError extends Error {
  readonly status: number;
  /** The body's `detail`, or the whole body when it has none. */
  readonly detail: unknown;

  constructor(status: number, detail: unknown) {
    super(typeof detail === 'string' ? detail : JSON.stringify(detail) ?? String(detail));
    this.name = 'ApiError';
    this.status = status;
    this.detail = detail;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The coded refusal behind an error, if it is one: lets callers branch on `mfa_required` and the like. */
export function codedDetail(error: unknown): CodedDetail | null {
  if (!(error instanceof ApiError) || !isRecord(error.detail)) return null;
  const code = error.detail.error;
  return typeof code === 'string' ? (error.detail as unknown as CodedDetail) : null;
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

const SENTENCES: Record<string, (detail: Record<string, unknown>) => string> = {
  trading_not_authorized: () =>
    'Authorize the bot on this broker first (My brokers > Let the bot trade).',
  live_trading_disabled: () => 'Real-money trading is switched off on this server.',
  connection_unavailable: () => 'That broker connection is not available. Reconnect it.',
  confirmation_mismatch: (d) =>
    'Type exactly: ' + (typeof d.type_exactly === 'string' ? d.type_exactly : ''),
  access_required: () =>
    'This area is protected by Cloudflare Access. Sign in through your Access login first.',
  access_denied: () => 'Cloudflare Access did not approve this request.',
  turnstile_required: () => 'Please complete the human check and try again.',
  turnstile_failed: () => 'Please complete the human check and try again.',
  turnstile_unavailable: () =>
    'The human check is temporarily unavailable. Try again in a moment.',
  not_ready_for_live: (d) =>
    'Not ready for real money. Still failing: ' + texts(d.failed).join('; '),
  no_data: () => 'No usable price data for those symbols.',
  backtest_required: () => 'Run a fresh backtest for this version first.',
  backtest_failed: (d) =>
    'The backtest did not pass the safety gate: ' + texts(d.reasons).join('; '),
  kill_switch_engaged: () => 'The kill switch is on. Release it first.',
};

function statusSentence(status: number): string {
  return status >= 500
    ? `The service is not answering properly (HTTP ${status}). Try again in a moment.`
    : `The service refused this request (HTTP ${status}).`;
}

/** What a view says when an answer has not the shape it expects. */
export const UNREADABLE = 'The service sent an answer this app cannot read.';

/** The sentence a view shows for any failure. */
export function errorMessage(error: unknown): string {
  if (error instanceof ApiError) {
    const detail = error.detail;
    if (isRecord(detail) && typeof detail.error === 'string' && Object.hasOwn(SENTENCES, detail.error)) {
      const sentence = SENTENCES[detail.error];
      if (sentence) return sentence(detail);
    }
    if (Array.isArray(detail)) {
      const msgs = detail
        .map((item: unknown) => (isRecord(item) && typeof item.msg === 'string' ? item.msg : ''))
        .filter((msg) => msg !== '');
      return msgs.length > 0 ? msgs.join('; ') : 'Invalid input';
    }
    if (typeof detail === 'string') return detail || 'Something went wrong';
    // An empty or unreadable body (a proxy's HTML error page) says nothing: tell the status in words.
    if (isRecord(detail) && Object.keys(detail).length === 0) return statusSentence(error.status);
  }
  if (error instanceof Error) return error.message || 'Something went wrong';
  return 'Something went wrong';
}

// ---------------------------------------------------------------------------
// Web storage. Storage may be unavailable; the session then lives in memory only.

function readStored(area: () => Storage, key: string): string | null {
  try {
    return area().getItem(key);
  } catch {
    return null;
  }
}

function writeStored(area: () => Storage, key: string, value: string | null): void {
  try {
    if (value === null) area().removeItem(key);
    else area().setItem(key, value);
  } catch {
    // Nothing to do: the session still works for this page.
  }
}

const sessionArea = () => window.sessionStorage;
const localArea = () => window.localStorage;

// ---------------------------------------------------------------------------
// Bodies.

/** Parses a body; empty or unparsable text counts as an empty object. */
async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  try {
    return text === '' ? {} : (JSON.parse(text) as unknown);
  } catch {
    return {};
  }
}

function detailOf(body: unknown): unknown {
  if (isRecord(body) && body.detail !== undefined && body.detail !== null) return body.detail;
  return body;
}

/** The parsed body of a 2xx answer; any other status fails as ApiError. */
async function answerOf(response: Response): Promise<unknown> {
  const body = await readBody(response);
  if (!response.ok) throw new ApiError(response.status, detailOf(body));
  return body;
}

function isSession(body: unknown): body is Session {
  return (
    isRecord(body) &&
    typeof body.access_token === 'string' &&
    typeof body.refresh_token === 'string' &&
    typeof body.device_id === 'string'
  );
}

/** An answer whose shape a page cannot read: an empty body where a record or a list belongs. */
export class UnreadableAnswer extends Error {
  constructor() {
    super(UNREADABLE);
    this.name = 'UnreadableAnswer';
  }
}

// ---------------------------------------------------------------------------
// Requests.

export function humanCheckHeaders(): Record<string, string> {
  return humanCheckToken ? { 'X-Turnstile-Token': humanCheckToken } : {};
}

export function setHumanCheckToken(token: string): void {
  humanCheckToken = token;
}

/** One send, with the headers of this moment; no retry, no time-out. */
export function rawRequest(
  path: string,
  options: RequestOptions = {},
  authenticated = true,
): Promise<Response> {
  const { method = 'GET', body, headers: extra, ...settings } = options;
  const headers = new Headers({ 'Content-Type': 'application/json' });
  if (!authenticated) {
    for (const [name, value] of Object.entries(humanCheckHeaders())) headers.set(name, value);
  }
  if (extra) {
    for (const [name, value] of Object.entries(extra)) headers.set(name, value);
  }
  if (authenticated && session) headers.set('Authorization', `Bearer ${session.access_token}`);
  if (authenticated && grant && grant.exp > Date.now()) headers.set('X-Step-Up', grant.token);
  return fetch(API_BASE + path, { credentials: 'omit', ...settings, method, body, headers });
}

async function isStepUpChallenge(response: Response): Promise<boolean> {
  const body = await readBody(response.clone());
  return isRecord(body) && isRecord(body.detail) && body.detail.error === STEP_UP_REQUIRED;
}

/** Waits for the handler; fails with "Cancelled" if the handler is withdrawn meanwhile. */
function waitForStepUp(handler: StepUpHandler): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const abandon = (reason: Error) => reject(reason);
    waitingForStepUp.add(abandon);
    Promise.resolve()
      .then(handler)
      .then(
        () => {
          waitingForStepUp.delete(abandon);
          resolve();
        },
        (reason: unknown) => {
          waitingForStepUp.delete(abandon);
          reject(reason);
        },
      );
  });
}

function cancelStepUpWaiters(): void {
  const waiting = [...waitingForStepUp];
  waitingForStepUp.clear();
  for (const abandon of waiting) abandon(new Error('Cancelled'));
}

/** A 401 gets one renewal: another request's fresh session, else one shared refresh. */
function renewAfter401(sentWith: Session | null): Promise<boolean> {
  if (session !== null && session !== sentWith) return Promise.resolve(true);
  return refreshSession();
}

/**
 * The one way a signed-in page calls the service. Yields the parsed JSON of a
 * 2xx answer (an empty object for an empty or unparsable body), nothing for 204.
 */
export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const sentWith = session;
  let response = await rawRequest(path, options);
  if (response.status === 401 && (await renewAfter401(sentWith))) {
    response = await rawRequest(path, options);
  }
  const handler = stepUpHandler;
  if (response.status === 403 && handler && (await isStepUpChallenge(response))) {
    await waitForStepUp(handler);
    response = await rawRequest(path, options);
  }
  if (response.status === 204) return undefined as T;
  return (await answerOf(response)) as T;
}

/**
 * An id or symbol as one percent-encoded path segment. "." and ".." (and an empty text) would
 * leave their segment once the address is resolved, so they are refused before anything is sent.
 */
export function segment(value: string | number): string {
  const text = String(value);
  if (text === '' || text === '.' || text === '..') throw new Error(`"${text}" cannot be sent as a name.`);
  return encodeURIComponent(text);
}

/** A query string of the given fields, each percent-encoded; fields without a value are left out. */
export function query(fields: Record<string, string | number | boolean | null | undefined>): string {
  const parts = Object.entries(fields)
    .filter((entry): entry is [string, string | number | boolean] => entry[1] !== null && entry[1] !== undefined)
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  return parts.length > 0 ? `?${parts.join('&')}` : '';
}

// ---------------------------------------------------------------------------
// Session calls.

export function storeSession(next: Session): void {
  session = next;
  writeStored(sessionArea, REFRESH_TOKEN_KEY, next.refresh_token);
  writeStored(localArea, DEVICE_KEY, next.device_id);
}

function dropSession(): void {
  session = null;
  grant = null;
  sessionGeneration += 1;
  writeStored(sessionArea, REFRESH_TOKEN_KEY, null);
}

async function postUnauthenticated(path: string, body: object): Promise<Response> {
  return rawRequest(path, { method: 'POST', body: JSON.stringify(body) }, false);
}

/** A signed-out GET sent as a plain request: no headers at all, so no access token and no JSON type. */
export function getPublic(path: string): Promise<Response> {
  return fetch(API_BASE + path);
}

/** A signed-out POST: never the access token, but the human-check header when one is held. */
export async function postPublic(path: string, body: object): Promise<unknown> {
  return answerOf(await postUnauthenticated(path, body));
}

async function runRefresh(): Promise<boolean> {
  const token = session?.refresh_token ?? readStored(sessionArea, REFRESH_TOKEN_KEY);
  if (!token) return false;
  const generation = sessionGeneration;
  const request: RefreshRequest = { refresh_token: token };
  const response = await postUnauthenticated('/api/v1/auth/refresh', request);
  // Signed out or in again meanwhile: this answer belongs to a session that is gone.
  if (generation !== sessionGeneration) return false;
  if (!response.ok) {
    dropSession();
    return false;
  }
  // An unreadable renewal leaves everything as it was, so a reload can try again.
  const body = await readBody(response);
  if (!isSession(body)) throw new UnreadableAnswer();
  if (generation !== sessionGeneration) return false;
  storeSession(body);
  return true;
}

/** Renews the session with the refresh token; requests that meet a 401 together share one refresh. */
export function refreshSession(): Promise<boolean> {
  if (!refreshInFlight) {
    refreshInFlight = runRefresh().finally(() => {
      refreshInFlight = null;
    });
  }
  return refreshInFlight;
}

/** At start: renews the session from the stored refresh token, if there is one. */
export async function resumeSession(): Promise<boolean> {
  if (!readStored(sessionArea, REFRESH_TOKEN_KEY)) return false;
  return refreshSession();
}

async function signIn(path: string, request: LoginRequest | GoogleLoginRequest): Promise<void> {
  const body = await postPublic(path, request);
  if (!isSession(body)) throw new UnreadableAnswer();
  // A new session: answers still owed to the old one must not touch it, and its grant goes with it.
  sessionGeneration += 1;
  grant = null;
  storeSession(body);
}

export function login(email: string, password: string, code?: string | null): Promise<void> {
  return signIn('/api/v1/auth/login', {
    email,
    password,
    totp_code: code ? code : null,
    device_id: readStored(localArea, DEVICE_KEY) || null,
    device_label: DEVICE_LABEL,
  });
}

export function loginWithGoogle(credential: string, code?: string | null): Promise<void> {
  return signIn('/api/v1/auth/google', {
    credential,
    totp_code: code ? code : null,
    device_id: readStored(localArea, DEVICE_KEY) || null,
    device_label: DEVICE_LABEL,
  });
}

/** Drops the session at once; the service is told without waiting for its answer. */
export function logout(): void {
  const token = session?.refresh_token;
  dropSession();
  cancelStepUpWaiters();
  if (token) {
    const notice: LogoutRequest = { refresh_token: token };
    postUnauthenticated('/api/v1/auth/logout', notice).catch(() => undefined);
  }
}

// ---------------------------------------------------------------------------
// Step-up.

/**
 * Registers the one step-up handler, in place of any earlier one. Passing null
 * withdraws it and fails every request still waiting with "Cancelled".
 */
export function setStepUpHandler(handler: StepUpHandler | null): void {
  stepUpHandler = handler;
  if (handler === null) cancelStepUpWaiters();
}

/** Withdraws the handler if it is still the registered one; a handler registered since stays. */
export function withdrawStepUpHandler(handler: StepUpHandler): void {
  if (stepUpHandler === handler) setStepUpHandler(null);
}

/** Obtains a step-up grant; sends the access token but has no refresh or step-up handling. */
export async function stepUp(
  password: string,
  code?: string | null,
  googleCredential?: string | null,
): Promise<void> {
  const generation = sessionGeneration;
  const request: StepUpRequest = {
    password,
    totp_code: code ? code : null,
    google_credential: googleCredential ?? null,
  };
  const body = await answerOf(
    await rawRequest('/api/v1/auth/step-up', { method: 'POST', body: JSON.stringify(request) }),
  );
  if (!isRecord(body) || typeof body.step_up_token !== 'string' || typeof body.expires_in !== 'number') {
    throw new UnreadableAnswer();
  }
  if (generation !== sessionGeneration) return;
  grant = {
    token: body.step_up_token,
    exp: Date.now() + (body.expires_in - GRANT_MARGIN_SECONDS) * 1000,
  };
}

// ---------------------------------------------------------------------------
// The frame's own calls: the market strip and the market clock.

export const loadIndexQuotes = (): Promise<unknown> => apiRequest<unknown>('/api/v1/market/indices');
export const loadMarketCalendar = (): Promise<unknown> => apiRequest<unknown>('/api/v1/market/calendar');
