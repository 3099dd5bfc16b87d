// The frame's top bar in Chromium, at the window sizes a person may use: from the size a new
// window opens at down to the smallest the window allows.
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { closeBrowser, mainNav, newAccount, openApp, signIn, unexpectedErrors, type AppPage } from './harness';

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

interface Figure extends Box {
  text: string;
}

const inside = (inner: Box, outer: Box) =>
  inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;

const overlap = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe('the market strip', () => {
  it.each([1200, 1000, 900])('keeps every figure whole and clear of the clock at %i px wide', async (width) => {
    const account = await newAccount();
    app = await openApp();
    const { page } = app;
    await page.setViewportSize({ width, height: 800 });
    await signIn(page, account);
    await mainNav(page).waitFor();
    const strip = page.getByLabel('Market indexes');
    await strip.getByText('IWM').waitFor();
    const clock = page.getByText(/^US market/);
    await clock.waitFor();

    // Each figure with the boxes that could hide it: the strip (which clips what leaves it) and
    // the window; the clock and the badge must not lie on top of any figure.
    const figures = await strip.evaluate((element) => {
      const box = (r: DOMRect) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
      return [...element.querySelectorAll(':scope > div > *')].map((figure) => ({
        text: figure.textContent ?? '',
        ...box(figure.getBoundingClientRect()),
      }));
    });
    const box = async (locator: typeof strip): Promise<Box> => {
      const b = await locator.boundingBox();
      if (!b) throw new Error('not shown');
      return { left: b.x, top: b.y, right: b.x + b.width, bottom: b.y + b.height };
    };
    const stripBox = await box(strip);
    const windowBox: Box = { left: 0, top: 0, right: width, bottom: 800 };
    const others = [await box(clock), await box(page.getByText('Practice only'))];

    expect(figures.map((f) => f.text).filter((t) => /%$/.test(t))).toHaveLength(4);
    const hidden = figures.filter(
      (f: Figure) => !inside(f, stripBox) || !inside(f, windowBox) || others.some((other) => overlap(f, other)),
    );
    expect(hidden.map((f) => f.text)).toEqual([]);
    expect(unexpectedErrors(app, [401])).toEqual([]);
  });
});
