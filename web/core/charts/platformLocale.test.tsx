// The kit on the real chart library, on a platform that reports the language "C" (WebKitGTK under
// the C locale): the library's default locale then makes every paint throw, and a chart shows
// nothing but its frame. The canvas here records what the library draws on it.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PriceChart } from './PriceChart';
import { SeriesChart } from './SeriesChart';
import type { ChartRow } from './types';

const GOOD = '#00aa00';
const BAD = '#aa0000';
const C1 = '#c10001';
const WIDTH = 600;

/** What was drawn: each stroke and fill with the colour in force at the time. */
let drawn: { op: string; colour: unknown }[] = [];
let uncaught: unknown[] = [];

function recordingContext(): CanvasRenderingContext2D {
  const state: Record<string, unknown> = {};
  return new Proxy(state, {
    get(target, prop: string) {
      if (prop in target) return target[prop];
      if (prop === 'measureText') return (text: string) => ({ width: text.length * 6, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2 });
      if (prop === 'createLinearGradient') return () => ({ addColorStop: () => undefined });
      return () => {
        if (prop === 'stroke' || prop === 'strokeRect') drawn.push({ op: prop, colour: target.strokeStyle });
        if (prop === 'fill' || prop === 'fillRect') drawn.push({ op: prop, colour: target.fillStyle });
      };
    },
    set(target, prop: string, value) {
      target[prop] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
}

// jsdom lays nothing out: every observed box is reported at one size, as the browser would.
class SizedResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    const size = [{ inlineSize: WIDTH, blockSize: 300 }];
    const entry = { target, contentRect: { width: WIDTH, height: 300 }, contentBoxSize: size, borderBoxSize: size, devicePixelContentBoxSize: size };
    setTimeout(() => this.callback([entry as unknown as ResizeObserverEntry], this as unknown as ResizeObserver), 0);
  }
  unobserve() {}
  disconnect() {}
}

const onError = (event: ErrorEvent) => uncaught.push(event.error ?? event.message);

beforeEach(() => {
  drawn = [];
  uncaught = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => recordingContext()) as never);
  vi.stubGlobal('ResizeObserver', SizedResizeObserver);
  vi.stubGlobal('matchMedia', () => ({ matches: false, addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} }));
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('C');
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['C']);
  for (const [name, value] of Object.entries({ '--good': GOOD, '--bad': BAD, '--c1': C1 })) {
    document.documentElement.style.setProperty(name, value);
  }
  window.addEventListener('error', onError);
});

afterEach(() => {
  // Charts are taken down while the recording canvas is still in place.
  cleanup();
  window.removeEventListener('error', onError);
  document.documentElement.removeAttribute('style');
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Waits until the library has painted the given colour, or reports what happened instead. */
async function paintedWith(colour: string): Promise<void> {
  await vi.waitFor(() => {
    expect(uncaught).toEqual([]);
    expect(drawn.map((d) => d.colour)).toContain(colour);
  }, { timeout: 5_000 });
}

const days = ['2024-01-02', '2024-01-03', '2024-01-04', '2024-01-05', '2024-01-08', '2024-01-09'];

describe('charts on a platform whose language is "C"', () => {
  it('the series chart draws its line', async () => {
    render(<SeriesChart series={[{ name: 'Account value', points: days.map((t, i) => ({ t, v: 100 + i * (i % 2 ? 3 : -2) })) }]} />);
    expect(screen.getByRole('figure', { name: 'Chart: Account value' })).toBeInTheDocument();
    await paintedWith(C1);
  });

  it('the price chart draws its rising and falling candles', async () => {
    const rows: ChartRow[] = days.map((t, i) => ({ t, o: 10 + i, c: i % 2 ? 12 + i : 8 + i, h: 13 + i, l: 7 + i, v: 1000 }));
    render(<PriceChart rows={rows} />);
    await paintedWith(GOOD);
    await paintedWith(BAD);
  });
});
