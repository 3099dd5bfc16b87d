// The guide and legal pages in Chromium, served with the shell's policy header.
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, inject, it } from 'vitest';
import { closeBrowser, decodePng, distinctColours, openApp, type AppPage } from './harness';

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
      // A blank or unstyled-empty screen holds one or two colours.
      expect(distinctColours(decodePng(await page.screenshot()))).toBeGreaterThan(8);
      expect(clean(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });
});

describe('the setup guide', () => {
  it('reads the warning as one sentence: "Settings" and its full stop stay on the line they follow', async () => {
    const app = await openApp('/setup');
    const { page } = app;
    try {
      const note = page.getByRole('note').filter({ hasText: 'Real money is switched on in your install.' });
      // The line tops of "stop in Settings.", from the last words before the name to its full stop.
      const tops = await note.evaluate((element) => {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        const texts: Text[] = [];
        for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text);
        const before = texts.find((t) => t.data.includes('daily loss stop in'));
        const after = before && texts[texts.indexOf(before) + 2];
        if (!before || !after) throw new Error('the sentence is not in the note');
        const range = document.createRange();
        range.setStart(before, before.data.indexOf('stop in'));
        range.setEnd(after, after.data.indexOf('.') + 1);
        return [...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top));
      });
      expect(new Set(tops).size).toBe(1);
      expect(await note.textContent()).toContain('set a small maximum order and a daily loss stop in Settings.');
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
