// What every end-to-end test stands on: a browser, a page of the app with its
// console errors and policy violations collected, fresh accounts, and a reader
// for the screenshots that show a page is not blank.
import { randomUUID } from 'node:crypto';
import { inflateSync } from 'node:zlib';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { inject } from 'vitest';
import type { DevOutboxMail, MfaEnrollAnswer, Session, StepUpAnswer } from '../contract';
import { TEST_OPERATOR_DOMAIN } from '../service/src/testing';
import { totpCode } from '../service/src/totp';

export const LAUNCH_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

let browser: Browser | null = null;

/**
 * Stands in for Google's sign-in client so no test reaches the network. Its
 * button hands over the credential a test has set with `useGoogleCredential`
 * (the service's made-up Google accepts "test-google:<email>:<subject>"). What the page
 * asked of the client is written down in `window.__gis` (see `GoogleRecord`).
 */
const GOOGLE_CLIENT_STUB = `
window.__gis = { init: null, buttons: [] };
window.google = { accounts: { id: {
  initialize(options) { window.__gis.init = { client_id: options.client_id, ux_mode: options.ux_mode }; window.__googleCallback = options.callback; },
  renderButton(parent, options) {
    window.__gis.buttons.push(options);
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Google (test): ' + options.text;
    button.addEventListener('click', () => window.__googleCallback({ credential: window.__googleCredential || '' }));
    parent.replaceChildren(button);
  },
} } };`;

/** What the page asked of the stand-in Google client since it loaded. */
export interface GoogleRecord {
  init: { client_id: string; ux_mode: string } | null;
  buttons: Record<string, unknown>[];
}

export async function googleRecord(page: Page): Promise<GoogleRecord> {
  return (await page.evaluate(() => (window as unknown as { __gis: unknown }).__gis)) as GoogleRecord;
}

export function googleCredential(email: string, subject = 'subject-1'): string {
  return `test-google:${email}:${subject}`;
}

/** The credential the stand-in Google button hands over next. */
export async function useGoogleCredential(page: Page, credential: string): Promise<void> {
  await page.evaluate((c) => {
    (window as unknown as { __googleCredential: string }).__googleCredential = c;
  }, credential);
}

/** Debian's Chromium, never a downloaded one; one per test file. */
export async function launchBrowser(): Promise<Browser> {
  browser ??= await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_ARGS });
  return browser;
}

export async function closeBrowser(): Promise<void> {
  await browser?.close();
  browser = null;
}

export interface AppPage {
  page: Page;
  context: BrowserContext;
  /** Console errors and uncaught exceptions, in order. */
  errors: string[];
  /** Content-security-policy violations: "directive blocked-uri". */
  violations: string[];
  close(): Promise<void>;
}

export interface OpenOptions {
  /** Lets a test inject its own script (an audit tool) past the page's policy. */
  bypassCSP?: boolean;
}

/** A fresh browser context (empty storage) on the app's start page, or on `path`. */
export async function openApp(path = '/', options: OpenOptions = {}): Promise<AppPage> {
  const context = await (await launchBrowser()).newContext({ bypassCSP: options.bypassCSP === true });
  const page = await context.newPage();
  const errors: string[] = [];
  const violations: string[] = [];
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const where = message.location().url;
    errors.push(where ? `${message.text()} (${where})` : message.text());
  });
  page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
  await context.route('https://accounts.google.com/**', (route) =>
    route.request().url().startsWith('https://accounts.google.com/gsi/client')
      ? route.fulfill({ status: 200, contentType: 'text/javascript', body: GOOGLE_CLIENT_STUB })
      : route.fulfill({ status: 404, body: '' }),
  );
  await page.exposeFunction('__reportPolicyViolation', (text: string) => violations.push(text));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      const report = (window as unknown as { __reportPolicyViolation: (t: string) => void }).__reportPolicyViolation;
      void report(`${event.effectiveDirective} ${event.blockedURI}`);
    });
  });
  await page.goto(inject('appOrigin') + path);
  return { page, context, errors, violations, close: () => context.close() };
}

/**
 * The console errors a test did not ask for. The service's refusals show in the console as failed
 * loads; only those with a status the test expects are left out, so a 5xx answer or a failed
 * connection is always reported.
 */
export function unexpectedErrors(app: AppPage, expectedStatuses: readonly number[] = []): string[] {
  return app.errors.filter((error) => {
    const refused = /^Failed to load resource: the server responded with a status of (\d{3})\b/.exec(error);
    return !(refused && expectedStatuses.includes(Number(refused[1])));
  });
}

/** The stand-in's time: its clock started at a fixed day and runs on from there. */
export const serviceNow = () => Date.now() + inject('clockOffset');

export interface Account {
  email: string;
  password: string;
  /** The authenticator key when two-factor authentication is on. */
  totpSecret?: string;
}

/** A POST straight to the service, outside the browser; anything but a 2xx answer fails. */
export async function servicePost<T>(path: string, body: object, token?: string, stepUp?: string): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (stepUp) headers['X-Step-Up'] = stepUp;
  const answer = await fetch(inject('serviceUrl') + path, { method: 'POST', headers, body: JSON.stringify(body) });
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
  return (answer.status === 204 ? {} : await answer.json()) as T;
}

/**
 * A verified account of its own for each test, set up through the service's public calls.
 * Operators are made at the address the set-up told the service to treat as an operator's.
 */
export async function newAccount(options: { twoFactor?: boolean; operator?: boolean } = {}): Promise<Account> {
  const email = `e2e-${randomUUID().slice(0, 8)}@${options.operator ? TEST_OPERATOR_DOMAIN : 'example.com'}`;
  const password = `pw-${randomUUID()}`;
  await servicePost('/api/v1/auth/register', { email, password, accepted_terms: '2026-11-15' });
  await servicePost('/api/v1/auth/verify-email', { token: await mailedToken(email, 'verify_email') });
  if (!options.twoFactor) return { email, password };

  const session = await servicePost<Session>('/api/v1/auth/login', { email, password, totp_code: null, device_id: null, device_label: 'e2e setup' });
  const grant = await servicePost<StepUpAnswer>('/api/v1/auth/step-up', { password, totp_code: null, google_credential: null }, session.access_token);
  const { secret } = await servicePost<MfaEnrollAnswer>('/api/v1/auth/mfa/enroll', {}, session.access_token, grant.step_up_token);
  await servicePost('/api/v1/auth/mfa/confirm', { code: await totp(secret) }, session.access_token);
  await servicePost('/api/v1/auth/logout', { refresh_token: session.refresh_token });
  return { email, password, totpSecret: secret };
}

/** The token in the first mail of this kind that the development outbox holds for an address. */
export async function mailedToken(email: string, template: string): Promise<string> {
  const answer = await fetch(`${inject('serviceUrl')}/api/v1/dev/outbox?to=${encodeURIComponent(email)}`);
  const mail = ((await answer.json()) as DevOutboxMail[]).find((m) => m.template === template);
  if (!mail?.payload.token) throw new Error(`no ${template} mail for ${email}`);
  return mail.payload.token;
}

export const mainNav = (page: Page) => page.getByRole('navigation', { name: 'Main' });

/** Fills the sign-in form and submits it. */
export async function signIn(page: Page, account: Pick<Account, 'email' | 'password'>): Promise<void> {
  await page.getByLabel('Email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

const STEP_MS = 30_000;
/** Per key, the time step of the last code handed out: the service takes each code once. */
const lastStep = new Map<string, number>();

/** Time within which the service surely sees a code once it is handed out. */
const CHECK_WITHIN_MS = 15_000;

/**
 * Opens Holdings' practice history and both its position lists. An account whose bot has not
 * traded holds nothing: a list is then its sentence.
 */
export async function openPracticePositions(page: Page): Promise<void> {
  await page.getByText('Old practice account history (fake money)').click();
  const openTab = await page.getByRole('tab', { name: /^Open positions \(\d+\)$/ }).textContent();
  if (openTab === 'Open positions (0)') await page.getByText('No open practice positions.').waitFor();
  else await page.getByRole('table', { name: 'Open practice positions' }).waitFor();
  const closedTab = page.getByRole('tab', { name: /^Closed positions \(\d+\)$/ });
  const closed = await closedTab.textContent();
  await closedTab.click();
  if (closed === 'Closed positions (0)') await page.getByText('No closed practice positions yet.').waitFor();
  else await page.getByRole('table', { name: 'Closed practice positions' }).waitFor();
}

/**
 * An authenticator code for a key that has not been used yet. The service accepts the codes of
 * the step before and after this one too, for clock drift, so a test that needs several codes in
 * a row gets them in step order without waiting: the step before (while the service will still
 * see it in this step), this one, the next; after that it waits for the clock to move on.
 */
export async function totp(secret: string): Promise<string> {
  for (;;) {
    const now = serviceNow();
    const current = Math.floor(now / STEP_MS);
    const earliest = (current + 1) * STEP_MS - now > CHECK_WITHIN_MS ? current - 1 : current;
    const step = Math.max(earliest, (lastStep.get(secret) ?? -Infinity) + 1);
    if (step <= current + 1) {
      lastStep.set(secret, step);
      return totpCode(secret, step * STEP_MS);
    }
    await new Promise((resolve) => setTimeout(resolve, (current + 1) * STEP_MS - now + 50));
  }
}

// ---- reading screenshots -----------------------------------------------------------------------
export interface Picture {
  width: number;
  height: number;
  /** RGB triplets, row by row. */
  rgb: Uint8Array;
}

/** An 8-bit, non-interlaced RGB or RGBA PNG, as Chromium's screenshots are. */
export function decodePng(png: Buffer): Picture {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  if (png[24] !== 8 || png[28] !== 0) throw new Error('only 8-bit, non-interlaced PNG');
  const channels = png[25] === 6 ? 4 : png[25] === 2 ? 3 : 0;
  if (!channels) throw new Error(`PNG colour type ${png[25]}`);
  const idat: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rgb = new Uint8Array(width * height * 3);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels]! : 0;
      const b = prev[x]!;
      const c = x >= channels ? prev[x - channels]! : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter]!;
      row[x] = (row[x]! + predictor) & 0xff;
    }
    for (let x = 0; x < width; x++) rgb.set(row.subarray(x * channels, x * channels + 3), (y * width + x) * 3);
    prev = row;
  }
  return { width, height, rgb };
}

/** How many different colours a picture holds: a blank or unstyled-empty screen holds one or two. */
export function distinctColours(pic: Picture): number {
  const seen = new Set<number>();
  for (let i = 0; i < pic.rgb.length; i += 3) seen.add((pic.rgb[i]! << 16) | (pic.rgb[i + 1]! << 8) | pic.rgb[i + 2]!);
  return seen.size;
}
