// The real application (the WebDriver test build of the shell, with its compiled-in pages) driven
// by WebKitWebDriver against the stand-in service: sign in, every page of the navigation, the
// "Confirm it's you" dialog, sign out. scripts/webdriver-walk runs it on a private display.
import { randomUUID } from 'node:crypto';
import type { FastifyInstance } from 'fastify';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildServer } from '../../service/src/server';
import { E2E_START, runningClock, verifiedAccount } from '../../service/src/testing';
import { Driver, type ElementRef, type Session } from './driver';

const APP = process.env.MORLESK_APP_AUTOMATION ?? '';
const SERVICE_URL = process.env.MORLESK_API_URL ?? '';

// Page-side look-ups by what a person sees: labels, button names, headings.
const BY_LABEL = `const [text, scope] = arguments;
  const label = [...(scope ?? document).querySelectorAll('label')].find((l) => l.textContent.trim() === text);
  return label ? label.control : null;`;
const BUTTON = `const [name, scope] = arguments;
  return [...(scope ?? document).querySelectorAll('button')]
    .find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name) ?? null;`;
// The page's own heading: the frame's h1, or (on the home page, which the frame leaves untitled)
// the first heading of the page itself.
const HEADING = `const h = document.querySelector('main h1, main h2') ?? document.querySelector('h1');
  return h ? h.textContent.trim() : null;`;
const CURRENT_ENTRY = `return document.querySelector('nav[aria-label="Main"] [aria-current="page"]')?.textContent.trim() ?? null;`;
const NAV_ENTRIES = `return [...document.querySelectorAll('nav[aria-label="Main"] button')].map((b) => b.textContent.trim());`;
const DIALOG = `return document.querySelector('[role="dialog"][aria-label="Confirm it\\'s you"]');`;
const SIDE_BAR = `return document.querySelector('nav[aria-label="Main"]')?.closest('aside') ?? null;`;

let service: FastifyInstance;
let driver: Driver;
let app: Session | null = null;

beforeAll(async () => {
  if (!APP || !SERVICE_URL) throw new Error('MORLESK_APP_AUTOMATION and MORLESK_API_URL must be set');
  // The development outbox lets the walk verify its account's address; the market lives on the
  // end-to-end runs' fixed day.
  service = await buildServer({ dev: true, now: runningClock(E2E_START - Date.now()) });
  await service.listen({ host: '127.0.0.1', port: Number(new URL(SERVICE_URL).port) });
  driver = await Driver.start();
}, 60_000);

afterAll(async () => {
  await app?.close().catch(() => undefined);
  await driver?.stop();
  await service?.close();
});

const element = (session: Session, script: string, ...args: unknown[]) => session.run<ElementRef | null>(script, ...args);

async function heading(session: Session, text: string | RegExp): Promise<void> {
  let seen: string | null = null;
  const matches = (shown: string | null) => (typeof text === 'string' ? shown === text : shown !== null && text.test(shown));
  await session
    .until(`the heading "${String(text)}"`, async () => matches((seen = await session.run<string | null>(HEADING))))
    .catch((error: unknown) => {
      throw new Error(`${String(error)} (the page shows "${seen}")`);
    });
}

describe('the application under WebDriver', () => {
  it('signs in, opens every page of the navigation, cancels "Confirm it\'s you" and signs out', async () => {
    const email = `walk-${randomUUID().slice(0, 8)}@example.com`;
    const password = `pw-${randomUUID()}`;
    await verifiedAccount(service, email, password);

    app = await driver.session(APP, ['--automation']);
    const session = app;
    expect(await session.url()).toMatch(/^morlesk:\/\/localhost\//);

    await heading(session, 'Welcome back');
    await session.type(await session.until('the email field', () => element(session, BY_LABEL, 'Email')), email);
    await session.type(await session.until('the password field', () => element(session, BY_LABEL, 'Password')), password);
    await session.click(await session.until('the sign-in button', () => element(session, BUTTON, 'Sign in')));

    // The entries are read from the navigation, so a new page joins the walk by itself.
    const entries = await session.until('the main navigation', async () => {
      const names = await session.run<string[]>(NAV_ENTRIES);
      return names.length > 0 ? names : null;
    });
    const nav = await element(session, 'return document.querySelector(\'nav[aria-label="Main"]\');');
    for (const name of entries) {
      await session.click(await session.until(`the entry "${name}"`, () => element(session, BUTTON, name, nav)));
      // Home greets the person instead of carrying its label as a heading.
      await heading(session, name === 'Home' ? /^Good (morning|afternoon|evening), Walk\.$/ : name);
      expect(await session.run<string | null>(CURRENT_ENTRY)).toBe(name);
    }

    // Saving the risk limits is guarded by a fresh confirmation.
    await session.click(await session.until('the entry "Settings"', () => element(session, BUTTON, 'Settings', nav)));
    await heading(session, 'Settings');
    // The button waits for the stored limits before it saves anything.
    await session.click(
      await session.until('"Save limits" once the limits are in', async () => {
        const button = await element(session, BUTTON, 'Save limits');
        return button && !(await session.run<boolean>('return arguments[0].disabled;', button)) ? button : null;
      }),
    );
    const dialog = await session.until('the "Confirm it\'s you" dialog', () => element(session, DIALOG));
    await session.click(await session.until('the dialog\'s "Cancel"', () => element(session, BUTTON, 'Cancel', dialog)));
    await session.until('the dialog to close', async () => (await element(session, DIALOG)) === null);

    const side = await element(session, SIDE_BAR);
    await session.click(await session.until('"Sign out"', () => element(session, BUTTON, 'Sign out', side)));
    await heading(session, 'Welcome back');
  }, 180_000);
});
