import { describe, expect, it } from 'vitest';
import { RECENT_LISTINGS } from './listings';
import { closeOn, dailyBars, FIRST_DAY, indexQuotes, knownTicker, lastClose, priceHistory, seriesOf, spellTicker, stockQuote } from './market';

const at = (text: string) => Date.parse(text);
const WEDNESDAY = at('2026-03-04T15:00:00Z');

describe('the made-up market', () => {
  it('gives a symbol one bar a day, whoever asks, on whichever later day, however far back', () => {
    const day = '2025-06-02';
    const bar = (bars: ReturnType<typeof dailyBars>) => bars.find((b) => b.t === day);
    const seen = [
      bar(dailyBars('MSFT', 200, at('2025-06-02T20:00:00Z'))),
      bar(dailyBars('MSFT', 5, at('2025-06-03T15:00:00Z'))),
      bar(dailyBars('MSFT', 1260, WEDNESDAY)),
      bar(dailyBars('MSFT', 4000, at('2027-01-05T15:00:00Z'))),
    ];
    expect(seen[0]).toMatchObject({ t: day });
    for (const other of seen.slice(1)) expect(other).toEqual(seen[0]);
    expect(closeOn('MSFT', day, WEDNESDAY)).toBe(seen[0]?.c);
  });

  it("every history starts on the same day and ends on the market's day, weekdays only", () => {
    const s = seriesOf('KO', WEDNESDAY);
    expect(s.bars[0]?.t).toBe(FIRST_DAY);
    expect(s.bars.at(-1)?.t).toBe('2026-03-04');
    expect(s.bars.every((b) => ![0, 6].includes(new Date(`${b.t}T12:00:00Z`).getUTCDay()))).toBe(true);
    // Saturday morning in New York still reads Friday's bar; Wednesday evening there is Thursday in UTC.
    expect(dailyBars('KO', 1, at('2026-03-07T15:00:00Z'))[0]?.t).toBe('2026-03-06');
    expect(dailyBars('KO', 1, at('2026-03-05T02:00:00Z'))[0]?.t).toBe('2026-03-04');
  });

  it('bars hang together: the high and low hold the open and close, and prices are positive', () => {
    for (const b of dailyBars('NVDA', 2000, WEDNESDAY)) {
      expect(b.h).toBeGreaterThanOrEqual(Math.max(b.o, b.c));
      expect(b.l).toBeLessThanOrEqual(Math.min(b.o, b.c));
      expect(b.l).toBeGreaterThan(0);
    }
  });

  it('symbols differ from each other, and move partly together with the market', () => {
    const returns = (symbol: string) => dailyBars(symbol, 253, WEDNESDAY).map((b, i, all) => (i === 0 ? 0 : b.c / all[i - 1]!.c - 1)).slice(1);
    const [spy, qqq, ko] = ['SPY', 'QQQ', 'KO'].map(returns) as [number[], number[], number[]];
    const corr = (a: number[], b: number[]) => {
      const ma = a.reduce((x, y) => x + y) / a.length;
      const mb = b.reduce((x, y) => x + y) / b.length;
      const cov = a.reduce((x, y, i) => x + (y - ma) * (b[i]! - mb), 0);
      return cov / Math.sqrt(a.reduce((x, y) => x + (y - ma) ** 2, 0) * b.reduce((x, y) => x + (y - mb) ** 2, 0));
    };
    expect(corr(spy, qqq)).toBeGreaterThan(0.8);
    expect(corr(spy, ko)).toBeGreaterThan(0.1);
    expect(ko).not.toEqual(qqq);
  });

  it('a recent listing has only its last bars', () => {
    expect(seriesOf('NEWCO', WEDNESDAY).length).toBe(RECENT_LISTINGS.NEWCO);
  });

  it('a well-formed ticker that is not listed has no bars, no close and no price', () => {
    expect(seriesOf('ZZZQX', WEDNESDAY).length).toBe(0);
    expect(dailyBars('ZZZQX', 5, WEDNESDAY)).toEqual([]);
    expect(closeOn('ZZZQX', '2026-03-04', WEDNESDAY)).toBeNull();
    expect(lastClose('ZZZQX', WEDNESDAY)).toBe(0);
  });
});

describe('quotes and histories on the same bars', () => {
  it('a quote is the last close, and its change the move from the close before', () => {
    const [before, today] = dailyBars('AAPL', 2, WEDNESDAY).map((b) => b.c) as [number, number];
    const quote = stockQuote(' aapl ', WEDNESDAY);
    expect(quote.price).toBe(today);
    expect(quote.change_pct).toBeCloseTo((today / before - 1) * 100, 2);
    expect(stockQuote('aapl', WEDNESDAY + 3_600_000)).toEqual(quote);
  });

  it('the index strip quotes the index funds as their histories end', () => {
    const quotes = indexQuotes(WEDNESDAY);
    expect(Object.keys(quotes)).toEqual(['SPY', 'QQQ', 'DIA', 'IWM']);
    for (const [symbol, quote] of Object.entries(quotes)) {
      expect(priceHistory(symbol, '1y', WEDNESDAY).bars.at(-1)?.c).toBe(quote.price);
      expect(quote.price).toBeGreaterThan(100);
      expect(Math.abs(quote.change_pct ?? 99)).toBeLessThan(5);
    }
  });

  it.each([
    ['BRK.B', 'BRK.B', 'BRK.B'],
    [' msft ', 'MSFT', 'MSFT'],
    ['vod.l', 'VOD.L', 'VOD.L'],
    ['zzzqx', 'ZZZQX', null],
    ['SAP.DE', 'SAP.DE', null],
    ['A/B', null, null],
    ['TOOLONG', null, null],
  ])('spells %j as %j, known as %j', (text, spelled, known) => {
    expect(spellTicker(text)).toBe(spelled);
    expect(knownTicker(text)).toBe(known);
  });

  it.each([
    ['VOD.L', { error: 'unsupported_exchange' }],
    ['ZZZZ', { error: 'unknown_symbol' }],
  ])('has no quote for %s', (text, quote) => {
    expect(stockQuote(text, WEDNESDAY)).toEqual(quote);
  });
});
