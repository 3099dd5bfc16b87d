import { afterEach, describe, expect, it } from 'vitest';
import { parseHashRoute } from './hashRoute';

afterEach(() => {
  window.location.hash = '';
});

describe('parseHashRoute', () => {
  it.each([
    ['#/verify?token=a-b_c', { route: 'verify', token: 'a-b_c' }],
    ['#/reset?token=Zz09', { route: 'reset', token: 'Zz09' }],
    ['#/forgot', { route: 'forgot', token: '' }],
    ['#/verify', { route: 'verify', token: '' }],
    // The route word followed by more letters still selects the route, without a token.
    ['#/verifyX', { route: 'verify', token: '' }],
    ['#/verifyX?token=abc', { route: 'verify', token: '' }],
    // The token stops at the first character outside [A-Za-z0-9_-].
    ['#/verify?token=abc.def', { route: 'verify', token: 'abc' }],
    ['#/reset?token=abc&x=1', { route: 'reset', token: 'abc' }],
    ['#/verify?token=', { route: 'verify', token: '' }],
  ])('%s selects %o', (hash, expected) => {
    window.location.hash = hash;
    expect(parseHashRoute()).toEqual(expected);
  });

  it.each(['', '#/VERIFY?token=abc', '#/Forgot', '#verify', '#/other', '#//verify'])(
    '%j selects no route',
    (hash) => {
      window.location.hash = hash;
      expect(parseHashRoute()).toBeNull();
    },
  );
});
