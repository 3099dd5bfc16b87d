// The page side of scripts/bench-soak, in Chromium on the same built pages: signed in, it visits
// every page of the sidebar in a loop, lingering on the pages that poll, and each minute reads the
// JavaScript heap after a garbage collection. Each time round it stops on the same page (Settings)
// and counts what is still alive there: running intervals, pending timeouts, listeners on window and
// document, elements watched by resize observers (every chart of the library has one), and the
// browser's own counts of nodes and listeners. A page that left something behind makes those grow.
// Usage: node soak-browser.mjs <pages origin> <email> <password> <minutes> <samples file>
import { appendFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const [origin, email, password, minutesText, samplesFile] = process.argv.slice(2);
const endAt = Date.now() + Number(minutesText) * 60_000;
const POLLING = new Set(['Home', 'My stocks', 'Admin']);

const COUNTERS = `
(() => {
  const live = { intervals: new Set(), timeouts: new Set(), listeners: 0, observed: 0 };
  window.__soak = live;
  const si = window.setInterval, ci = window.clearInterval, st = window.setTimeout, ct = window.clearTimeout;
  window.setInterval = function (...a) { const id = si.apply(this, a); live.intervals.add(id); return id; };
  window.clearInterval = function (id) { live.intervals.delete(id); return ci.call(this, id); };
  window.setTimeout = function (f, ...a) {
    const id = st.call(this, typeof f === 'function' ? function (...x) { live.timeouts.delete(id); return f.apply(this, x); } : f, ...a);
    live.timeouts.add(id);
    return id;
  };
  window.clearTimeout = function (id) { live.timeouts.delete(id); return ct.call(this, id); };
  for (const target of [window, document]) {
    const add = target.addEventListener, remove = target.removeEventListener;
    const seen = new Set();
    target.addEventListener = function (type, fn, o) { const k = type + '|' + (o && typeof o === 'object' ? !!o.capture : !!o); if (fn) { if (!seen.has(fn)) { seen.add(fn); live.listeners++; } } return add.call(this, type, fn, o); };
    target.removeEventListener = function (type, fn, o) { if (fn && seen.delete(fn)) live.listeners--; return remove.call(this, type, fn, o); };
  }
  const RO = window.ResizeObserver;
  if (RO) {
    window.ResizeObserver = class extends RO {
      #targets = new Set();
      observe(t, o) { if (!this.#targets.has(t)) { this.#targets.add(t); live.observed++; } return super.observe(t, o); }
      unobserve(t) { if (this.#targets.delete(t)) live.observed--; return super.unobserve(t); }
      disconnect() { live.observed -= this.#targets.size; this.#targets.clear(); return super.disconnect(); }
    };
  }
})();`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.addInitScript(COUNTERS);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const cdp = await context.newCDPSession(page);
  await page.goto(`${origin}/index.html`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  const nav = page.getByRole('navigation', { name: 'Main' });
  await nav.waitFor({ timeout: 30_000 });
  const labels = (await nav.getByRole('button').allInnerTexts()).map((t) => t.trim()).filter(Boolean);

  async function heapMiB() {
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    return usedSize / 1048576;
  }
  async function leftAlive() {
    await nav.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.waitForTimeout(2000);
    await cdp.send('HeapProfiler.collectGarbage');
    const dom = await cdp.send('Memory.getDOMCounters');
    const mine = await page.evaluate(() => ({
      intervals: window.__soak.intervals.size,
      timeouts: window.__soak.timeouts.size,
      listeners: window.__soak.listeners,
      observed: window.__soak.observed,
    }));
    return { ...mine, nodes: dom.nodes, jsListeners: dom.jsEventListeners, documents: dom.documents };
  }

  const started = Date.now();
  let minute = 0;
  const rounds = [];
  while (Date.now() < endAt) {
    for (const label of labels) {
      await nav.getByRole('button', { name: label, exact: true }).click();
      await page.waitForTimeout(POLLING.has(label) ? 20_000 : 3_000);
      while (Date.now() - started >= (minute + 1) * 60_000) {
        minute++;
        appendFileSync(samplesFile, `heap ${minute} ${(await heapMiB()).toFixed(2)}\n`);
      }
      if (Date.now() >= endAt) break;
    }
    rounds.push(await leftAlive());
    appendFileSync(samplesFile, `round ${rounds.length} ${JSON.stringify(rounds.at(-1))}\n`);
  }
  appendFileSync(samplesFile, `pages ${labels.join(', ')}\n`);
  if (errors.length) appendFileSync(samplesFile, `errors ${errors.join(' | ')}\n`);
} finally {
  await browser.close();
}
