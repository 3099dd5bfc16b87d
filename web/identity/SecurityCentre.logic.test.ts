import { describe, expect, it } from 'vitest';
import { actionInWords, appendEntry, fmtDateTime, hasEntry, splitAllowList } from './SecurityCentre.logic';

describe('allow-list text', () => {
  it.each([
    ['a comma and a blank', '203.0.113.7, 10.0.0.0/8'],
    ['two lines', '203.0.113.7\n10.0.0.0/8'],
    ['runs of blanks, commas and empty lines', ' 203.0.113.7 ,,\n\n\t10.0.0.0/8 \n'],
  ])('%s give the same entries', (_case, text) => {
    expect(splitAllowList(text)).toEqual(['203.0.113.7', '10.0.0.0/8']);
  });

  it('blanks only give no entries', () => {
    expect(splitAllowList('  \n , \t')).toEqual([]);
  });

  it.each([
    ['10.0.0.12', '10.0.0.1', false],
    ['10.0.0.1', '10.0.0.12', false],
    ['10.0.0.0/24', '10.0.0.0', false],
    ['192.168.1.1\n10.0.0.1', '10.0.0.1', true],
    ['10.0.0.1, 192.168.1.1', '10.0.0.1', true],
  ])('text %j holds %j as a whole entry: %s', (text, address, expected) => {
    expect(hasEntry(text, address)).toBe(expected);
  });

  it.each([
    ['', '10.0.0.1'],
    ['10.0.0.12', '10.0.0.12\n10.0.0.1'],
    ['10.0.0.12\n', '10.0.0.12\n10.0.0.1'],
  ])('adding the address to %j gives it a line of its own', (text, expected) => {
    expect(appendEntry(text, '10.0.0.1')).toBe(expected);
  });
});

describe('event and time display', () => {
  it.each([
    ['auth.login', 'auth login'],
    ['risk.kill_switch.on', 'risk kill switch on'],
    ['admin.news_token_set', 'admin news token set'],
  ])('action %j reads %j', (action, words) => {
    expect(actionInWords(action)).toBe(words);
  });

  it.each([null, undefined, ''])('a missing time (%j) shows n/a, not the 1970 epoch', (value) => {
    expect(fmtDateTime(value)).toBe('n/a');
  });

  it('a real time is shown in the locale and an unreadable one as sent', () => {
    expect(fmtDateTime('2025-03-04T10:20:30Z')).toBe(new Date('2025-03-04T10:20:30Z').toLocaleString());
    expect(fmtDateTime('yesterday')).toBe('yesterday');
  });
});
