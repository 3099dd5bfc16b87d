// The page application's only road to the trading service, and the keeper of
// the signed-in session. The access token and the step-up token live in this
// module's memory only; web storage holds the refresh token (session storage)
// and the device identity (local storage).

import * as v from 'valibot';
import type { GoogleLoginRequest, LoginRequest, LogoutRequest, RefreshRequest, StepUpRequest } from '../../contract';
import { CodedDetail, IndexQuotes, MarketCalendar, Session, STEP_UP_REQUIRED, StepUpAnswer, ValidationItem } from '../../contract';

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

/** The coded refusal behind an error, if it is one: lets callers branch on `mfa_required` and the like. */
export function codedDetail(error: unknown): CodedDetail | null {
  if (!(error instanceof ApiError)) return null;
  const read = v.safeParse(CodedDetail, error.detail);
  return read.success ? read.output : null;
}

const SENTENCES: Record<string, (detail: CodedDetail) => string> = {
  trading_not_authorized: () =>
    'Authorize the bot on this broker first (My brokers > Let the bot trade).',
  live_trading_disabled: () => 'Real-money trading is switched off on this server.',
  connection_unavailable: () => 'That broker connection is not available. Reconnect it.',
  confirmation_mismatch: (d) => 'Type exactly: ' + (d.type_exactly ?? ''),
  access_required: () =>
    'This area is protected by Cloudflare Access. Sign in through your Access login first.',
  access_denied: () => 'Cloudflare Access did not approve this request.',
  turnstile_required: () => 'Please complete the human check and try again.',
  turnstile_failed: () => 'Please complete the human check and try again.',
  turnstile_unavailable: () =>
    'The human check is temporarily unavailable. Try again in a moment.',
  not_ready_for_live: (d) =>
    'Not ready for real money. Still failing: ' + (d.failed ?? []).join('; '),
  no_data: () => 'No usable price data for those symbols.',
  backtest_required: () => 'Run a fresh backtest for this version first.',
  backtest_failed: (d) =>
    'The backtest did not pass the safety gate: ' + (d.reasons ?? []).join('; '),
  kill_switch_engaged: () => 'The kill switch is on. Release it first.',
};

function statusSentence(status: number): string {
  return status >= 500
    ? `The service is not answering properly (HTTP ${status}). Try again in a moment.`
    : `The service refused this request (HTTP ${status}).`;
}

/** What a view says when an answer has not the shape it expects. */
export const UNREADABLE = 'The service sent an answer this app cannot read.';

/** A validation refusal: a list whose items carry messages; an item without one is left out. */
const ValidationItems = v.array(v.unknown());
/** An empty or unreadable body (a proxy's HTML error page): it says nothing. */
const EmptyDetail = v.strictObject({});

function validationText(items: readonly unknown[]): string {
  const msgs = items.map((item) => v.safeParse(ValidationItem, item)).flatMap((read) => (read.success && read.output.msg ? [read.output.msg] : []));
  return msgs.length > 0 ? msgs.join('; ') : 'Invalid input';
}

/** The sentence a view shows for any failure. */
export function errorMessage(error: unknown): string {
  if (error instanceof ApiError) {
    const detail = error.detail;
    const coded = codedDetail(error);
    if (coded && Object.hasOwn(SENTENCES, coded.error)) {
      const sentence = SENTENCES[coded.error];
      if (sentence) return sentence(coded);
    }
    if (v.is(ValidationItems, detail)) return validationText(detail);
    if (typeof detail === 'string') return detail || 'Something went wrong';
    // Nothing to say: tell the status in words.
    if (v.is(EmptyDetail, detail)) return statusSentence(error.status);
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

/** A body that carries a refusal's `detail`. */
const WithDetail = v.object({ detail: v.nonNullish(v.unknown()) });

function detailOf(body: unknown): unknown {
  const read = v.safeParse(WithDetail, body);
  return read.success ? read.output.detail : body;
}

/** The parsed body of a 2xx answer; any other status fails as ApiError. */
async function answerOf(response: Response): Promise<unknown> {
  const body = await readBody(response);
  if (!response.ok) throw new ApiError(response.status, detailOf(body));
  return body;
}

/** An answer whose shape a page cannot read: an empty body where a record or a list belongs. */
export class UnreadableAnswer extends Error {
  constructor() {
    super(UNREADABLE);
    this.name = 'UnreadableAnswer';
  }
}

/**
 * An answer read through its record's schema: the record as the pages draw it, or a failure with
 * the sentence to show when it lacks what its view cannot be drawn without.
 */
export function readAnswer<S extends v.GenericSchema>(schema: S, answer: unknown): v.InferOutput<S> {
  const read = v.safeParse(schema, answer);
  if (!read.success) throw new UnreadableAnswer();
  return read.output;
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

const Challenge = v.object({ detail: CodedDetail });

async function isStepUpChallenge(response: Response): Promise<boolean> {
  const read = v.safeParse(Challenge, await readBody(response.clone()));
  return read.success && read.output.detail.error === STEP_UP_REQUIRED;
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
 * The record in an answer the view can be drawn without (an acknowledgement whose words are
 * optional): the record when the answer is one, else nothing.
 */
export function readIfAny<S extends v.GenericSchema>(schema: S, answer: unknown): v.InferOutput<S> | undefined {
  const read = v.safeParse(schema, answer);
  return read.success ? read.output : undefined;
}

/** A call whose answer is read as the given record (see `readAnswer`). */
export async function apiRead<S extends v.GenericSchema>(schema: S, path: string, options?: RequestOptions): Promise<v.InferOutput<S>> {
  return readAnswer(schema, await apiRequest<unknown>(path, options));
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
  const renewed = readAnswer(Session, await readBody(response));
  if (generation !== sessionGeneration) return false;
  storeSession(renewed);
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
  const signedIn = readAnswer(Session, await postPublic(path, request));
  // A new session: answers still owed to the old one must not touch it, and its grant goes with it.
  sessionGeneration += 1;
  grant = null;
  storeSession(signedIn);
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
  const answer = readAnswer(
    StepUpAnswer,
    await answerOf(await rawRequest('/api/v1/auth/step-up', { method: 'POST', body: JSON.stringify(request) })),
  );
  if (generation !== sessionGeneration) return;
  grant = {
    token: answer.step_up_token,
    exp: Date.now() + (answer.expires_in - GRANT_MARGIN_SECONDS) * 1000,
  };
}

// ---------------------------------------------------------------------------
// The frame's own calls: the market strip and the market clock.

export const loadIndexQuotes = (): Promise<IndexQuotes> => apiRead(IndexQuotes, '/api/v1/market/indices');
export const loadMarketCalendar = (): Promise<MarketCalendar> => apiRead(MarketCalendar, '/api/v1/market/calendar');
