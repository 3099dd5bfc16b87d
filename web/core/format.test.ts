import { afterEach, describe, expect, it, vi } from 'vitest';
import { asSent, fmtNum, fmtPct, fmtSignedPct, fmtUsd, signClass, toFixedPoint } from './format';

describe('fixed-point text', () => {
  it.each([
    // A half rounds away from zero; the number's exact binary value decides what a half is.
    [0.125, 2, '0.13'],
    [-0.125, 2, '-0.13'],
    [1.005, 2, '1.00'],
    [-1.005, 2, '-1.00'],
    [2.5, 0, '3'],
    [-2.5, 0, '-3'],
    [0.5, 0, '1'],
    [9.995, 2, '9.99'],
    [9.9951, 2, '10.00'],
    [0.045, 2, '0.04'],
    [0.375, 2, '0.38'],
    [0.0449, 1, '0.0'],
    // A negative that rounds to zero keeps its minus; negative zero has none.
    [-0.004, 2, '-0.00'],
    [-0, 2, '0.00'],
    [0, 0, '0'],
    // No grouping and no exponent, however large or small.
    [1234567.891, 2, '1234567.89'],
    [1e21, 1, '1000000000000000000000.0'],
    [1.5e-7, 3, '0.000'],
    [5e-7, 6, '0.000000'],
    [5.1e-7, 6, '0.000001'],
    [123.456, 5, '123.45600'],
  ])('%s with %s decimals reads %s', (x, d, text) => {
    expect(toFixedPoint(x, d)).toBe(text);
  });
});

describe('percent formatters', () => {
  it.each([
    [0.1234, undefined, '12.3%'],
    [0.1234, 2, '12.34%'],
    [0.00125, 1, '0.1%'],
    [0.0115, 1, '1.1%'],
    [0.0125, 1, '1.3%'],
    [-0.0004, 1, '-0.0%'],
    [1, 0, '100%'],
    [null, undefined, 'n/a'],
    [undefined, undefined, 'n/a'],
    [NaN, undefined, 'n/a'],
  ])('fmtPct(%s, %s) is %s', (x, d, text) => {
    expect(fmtPct(x, d)).toBe(text);
  });

  it.each([
    [0, undefined, '+0.0%'],
    [0.0512, undefined, '+5.1%'],
    [-0.0512, undefined, '-5.1%'],
    [-0.0004, undefined, '-0.0%'],
    [-0.0005, undefined, '-0.1%'],
    [0.00005, 2, '+0.01%'],
    [-0, undefined, '+0.0%'],
    [null, undefined, 'n/a'],
    [undefined, undefined, 'n/a'],
    [NaN, undefined, 'n/a'],
  ])('fmtSignedPct(%s, %s) is %s', (x, d, text) => {
    expect(fmtSignedPct(x, d)).toBe(text);
  });
});

describe('fmtNum', () => {
  it.each([
    [3, undefined, '3.00'],
    [3.14159, 3, '3.142'],
    [-1234.5, 0, '-1235'],
    [0.125, undefined, '0.13'],
    [undefined, undefined, 'n/a'],
    [null, undefined, 'n/a'],
    [NaN, undefined, 'n/a'],
    ['12.5x', undefined, '12.5x'],
    ['', undefined, ''],
  ])('fmtNum(%s, %s) is %s', (x, d, text) => {
    expect(fmtNum(x, d)).toBe(text);
  });
});

describe('fmtUsd under en-US', () => {
  const RealNumberFormat = Intl.NumberFormat;
  afterEach(() => vi.restoreAllMocks());

  function pinLocale() {
    vi.spyOn(Intl, 'NumberFormat').mockImplementation(
      (_locales?: Intl.LocalesArgument, options?: Intl.NumberFormatOptions) => new RealNumberFormat('en-US', options),
    );
  }

  it.each([
    [2.5, 0, '$3'],
    [1234.5, undefined, '$1,234.50'],
    [0, undefined, '$0.00'],
    [0, 0, '$0'],
    [-12.345, undefined, '-$12.35'],
    [1.005, 2, '$1.01'],
    [Number.NaN, 2, 'n/a'],
  ])('fmtUsd(%s, %s) is %s', (x, d, text) => {
    pinLocale();
    expect(fmtUsd(x, d)).toBe(text);
  });
});

describe('asSent', () => {
  it.each([
    [12, '', '12'],
    [2.5, '%', '2.5%'],
    ['3/0', '', '3/0'],
    [0, ' bps', '0 bps'],
    [Number.NaN, '%', 'n/a'],
    [null, 's', 'n/a'],
    [undefined, '', 'n/a'],
  ])('%s with the unit "%s" reads %s', (x, unit, text) => {
    expect(asSent(x, unit)).toBe(text);
  });
});

describe('signClass', () => {
  it.each([
    [0.01, 'up'],
    [-0.01, 'down'],
    [-Infinity, 'down'],
    [0, ''],
    [-0, ''],
    [null, ''],
    [undefined, ''],
    [NaN, ''],
  ])('%s gives "%s"', (x, cls) => {
    expect(signClass(x)).toBe(cls);
  });
});
