// The guide and legal pages in Chromium, served with the shell's policy header.
import { inflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, inject, it } from 'vitest';
import { closeBrowser, openApp, type AppPage } from './harness';

// ---- reading a screenshot ----------------------------------------------------------------------
// How many different colours an 8-bit RGB(A) PNG holds, counting stops at `limit`.
// A blank or unstyled-empty screen holds one or two.
function distinctColours(png: Buffer, limit = 64): number {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = png[25] === 6 ? 4 : 3;
  const idat: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  let prev = Buffer.alloc(stride);
  const colours = new Set<number>();
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels]! : 0;
      const b = prev[x]!;
      const c = x >= channels ? prev[x - channels]! : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter]!;
      row[x] = (row[x]! + predictor) & 0xff;
    }
    for (let x = 0; x < stride; x += channels) colours.add((row[x]! << 16) | (row[x + 1]! << 8) | row[x + 2]!);
    if (colours.size >= limit) return colours.size;
    prev = row;
  }
  return colours.size;
}

// ---- the tests ---------------------------------------------------------------------------------
afterAll(closeBrowser);

// Nothing the page did was refused or failed.
const clean = (app: AppPage) => [...app.violations.map((v) => `policy: ${v}`), ...app.errors];

const css = (page: Page, selector: string, property: string) =>
  page.locator(selector).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);

describe('guide pages', () => {
  it.each([
    ['/setup', 'Set up Morlesk for free', '860px'],
    ['/api-keys.html', 'API keys for Morlesk', '900px'],
  ])('%s renders with its own styling and no policy violation', async (pathname, heading, width) => {
    const app = await openApp(pathname);
    const { page } = app;
    try {
      expect(await page.getByRole('heading', { level: 1, name: heading }).isVisible()).toBe(true);
      // Browser defaults would be a transparent body, a 32 px heading and no width limit.
      expect(await css(page, 'body', 'background-color')).toBe('rgb(5, 7, 13)');
      expect(await css(page, 'h1', 'font-size')).toBe('26px');
      expect(await css(page, 'main', 'max-width')).toBe(width);
      // The server put a number where the placeholder stood.
      expect(await page.locator('style').evaluate((el) => (el as HTMLStyleElement).nonce)).toMatch(/^\d+$/);
      expect(distinctColours(await page.screenshot())).toBeGreaterThan(8);
      expect(clean(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });
});

describe('legal pages', () => {
  it.each([
    ['/legal/terms.html', 'Terms of Use'],
    ['/legal/risk.html', 'Risk disclosure'],
    ['/legal/privacy.html', 'Privacy'],
  ])('%s renders with the shared sheet and its icon', async (pathname, heading) => {
    const app = await openApp(pathname);
    const { page } = app;
    try {
      expect(await page.getByRole('heading', { level: 1, name: heading }).isVisible()).toBe(true);
      expect(await css(page, 'body', 'background-color')).toBe('rgb(5, 7, 13)');
      expect(await css(page, 'h1', 'font-size')).toBe('34px');
      expect(await css(page, 'section.doc', 'max-width')).toBe('780px');
      const brand = page.getByRole('link', { name: 'Morlesk', exact: true });
      expect(await brand.evaluate((a) => (a as HTMLAnchorElement).href)).toBe(`${inject('appOrigin')}/`);
      // A missed "favicon.svg" would come back as the start page, which no image decodes.
      expect(await brand.locator('img').evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
      expect(clean(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });

  it('relative links move between the legal pages inside /legal/ and back to the app', async () => {
    const origin = inject('appOrigin');
    const app = await openApp('/legal/terms.html');
    const { page } = app;
    try {
      await page.getByRole('link', { name: 'Risk Disclosure', exact: true }).click();
      await page.waitForURL(`${origin}/legal/risk.html`);
      await page.getByRole('link', { name: 'Terms of Use' }).click();
      await page.waitForURL(`${origin}/legal/terms.html`);
      await page.getByRole('link', { name: 'Privacy', exact: true }).first().click();
      await page.waitForURL(`${origin}/legal/privacy.html`);
      expect(await css(page, 'h1', 'font-size')).toBe('34px');
      expect(clean(app)).toEqual([]);
      await page.getByRole('link', { name: 'Back to Morlesk' }).click();
      await page.waitForURL(`${origin}/`);
    } finally {
      await app.close();
    }
  });
});
