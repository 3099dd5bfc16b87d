// A web page that has made its own name resolve to this machine (DNS rebinding) tries to take an
// account of the stand-in service, in a real browser: to that browser the service is then the
// page's own origin, so its answers are the page's to read.
import { chromium, type Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { inject } from 'vitest';
import { LAUNCH_ARGS, newAccount, servicePost } from './harness';

const EVIL = 'evil.example';

let browser: Browser;

beforeAll(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      ...LAUNCH_ARGS,
      // The page's name, once rebound, leads to this machine.
      `--host-resolver-rules=MAP ${EVIL} 127.0.0.1`,
      // Chromium keeps public pages off loopback addresses by a check of its own, which other
      // engines need not make: the service must hold without it.
      '--disable-features=LocalNetworkAccessChecks,PrivateNetworkAccessSendPreflights,PrivateNetworkAccessRespectPreflightResults,BlockInsecurePrivateNetworkRequests',
    ],
  });
});

afterAll(() => browser.close());

interface Step {
  step: string;
  status: number;
  body: string;
}

it('a page rebound to this machine can neither mail itself a reset link nor read one, and the account stays its owner\'s', async () => {
  const account = await newAccount();
  const service = new URL(inject('serviceUrl'));
  const rebound = `http://${EVIL}:${service.port}`;
  const page = await browser.newPage();
  // Before the rebinding, the page came from the attacker's own server.
  await page.route(`${rebound}/`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>Cat pictures</title><p>Loading…</p>' }));
  await page.goto(`${rebound}/`);

  // The page's own script: every call same-origin, as the browser now sees them.
  const steps = await page.evaluate(async (email) => {
    const done: Step[] = [];
    const json = { 'Content-Type': 'application/json' };
    const step = async (name: string, path: string, init?: RequestInit) => {
      const answer = await fetch(path, init);
      const body = await answer.text();
      done.push({ step: name, status: answer.status, body });
      return body;
    };
    await step('ask for a link', '/api/v1/auth/password/forgot', { method: 'POST', headers: json, body: JSON.stringify({ email }) });
    const mails = await step('read the outbox', `/api/v1/dev/outbox?to=${encodeURIComponent(email)}`);
    let token = '';
    try {
      token = (JSON.parse(mails) as { template: string; payload: { token: string } }[]).find((m) => m.template === 'reset_password')?.payload.token ?? '';
    } catch {
      // Not a list of mails: nothing to spend.
    }
    await step('spend the link', '/api/v1/auth/password/reset', { method: 'POST', headers: json, body: JSON.stringify({ token: token || 'x', new_password: 'the attacker now owns this' }) });
    await step('sign in', '/api/v1/auth/login', {
      method: 'POST',
      headers: json,
      body: JSON.stringify({ email, password: 'the attacker now owns this', totp_code: null, device_id: null, device_label: 'Cat pictures' }),
    });
    return done;
  }, account.email);
  await page.close();

  const misdirected = `This service answers only requests addressed to 127.0.0.1:${service.port}, localhost:${service.port} or [::1]:${service.port}.`;
  expect(steps).toEqual(['ask for a link', 'read the outbox', 'spend the link', 'sign in'].map((step) => ({ step, status: 421, body: JSON.stringify({ detail: misdirected }) })));

  // On this machine, the outbox holds no reset link and the owner's password still signs in.
  const outbox = await fetch(`${service.origin}/api/v1/dev/outbox?to=${encodeURIComponent(account.email)}`);
  expect(((await outbox.json()) as { template: string }[]).filter((mail) => mail.template === 'reset_password')).toEqual([]);
  await servicePost('/api/v1/auth/login', { email: account.email, password: account.password, totp_code: null, device_id: null, device_label: 'owner' });
});
