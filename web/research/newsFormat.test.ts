import { describe, expect, it } from 'vitest';
import { headlineAge, reasonInWords, relativeTime, safeLink, safePicture, sourceLabel, toneClass, toneLabel } from './newsFormat';

const NOW = Date.parse('2026-03-04T15:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const SECOND = 1000;
const MINUTE = 60 * SECOND;

describe('tone', () => {
  it.each([
    [0.15, '', 'mixed'],
    [-0.15, '', 'mixed'],
    [0, '', 'mixed'],
    [0.151, 'up', 'leans positive'],
    [-0.151, 'down', 'leans negative'],
    [0.9, 'up', 'leans positive'],
    [null, '', 'mixed'],
    [undefined, '', 'mixed'],
  ])('a score of %s is coloured "%s" and reads "%s"', (score, cls, words) => {
    expect(toneClass(score)).toBe(cls);
    expect(toneLabel(score)).toBe(words);
  });
});

describe('ages', () => {
  it.each([
    ['29 seconds ago', ago(29 * SECOND), 'just now'],
    ['30 seconds ago', ago(30 * SECOND), '1 min ago'],
    ['12 minutes ago', ago(12 * MINUTE), '12 min ago'],
    ['59 min 30 s ago', ago(59 * MINUTE + 30 * SECOND), '1 h ago'],
    ['90 minutes ago', ago(90 * MINUTE), '2 h ago'],
    ['exactly one day ago', ago(1440 * MINUTE), '1 d ago'],
    ['in the future', ago(-5 * MINUTE), 'just now'],
    ['no time', undefined, ''],
    ['an unreadable time', 'yesterday-ish', ''],
  ])('a story from %s: "%s"', (_case, time, expected) => {
    expect(relativeTime(time, NOW)).toBe(expected);
  });

  it.each([
    ['10 seconds ago', ago(10 * SECOND), '1 min ago'],
    ['in the future', ago(-3 * 3600 * SECOND), '1 min ago'],
    ['45 minutes ago', ago(45 * MINUTE), '45 min ago'],
    ['90 minutes ago', ago(90 * MINUTE), '2 h ago'],
    ['three days ago', ago(3 * 1440 * MINUTE), '3 d ago'],
    ['a null time', null, 'time unknown'],
    ['an unreadable time', 'not a date', 'time unknown'],
  ])('an intelligence item from %s: "%s"', (_case, time, expected) => {
    expect(headlineAge(time, NOW)).toBe(expected);
  });
});

describe('words', () => {
  it.each([
    ['news:negative__event_risk', 'negative  event risk'],
    ['news:guidance_cut', 'guidance cut'],
    ['earnings_miss', 'earnings miss'],
  ])('the reason %s reads "%s"', (reason, words) => {
    expect(reasonInWords(reason)).toBe(words);
  });

  it.each([
    ['google_news', 'Google News'],
    ['yahoo_finance', 'Yahoo Finance'],
    ['x', 'X'],
    ['reddit', 'reddit'],
    ['toString', 'toString'],
  ])('the source key %s shows as "%s"', (key, label) => {
    expect(sourceLabel(key)).toBe(label);
  });
});

describe('addresses from outside', () => {
  it.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['http://example.com/', 'http://example.com/'],
    ['javascript:alert(1)', null],
    ['  JavaScript:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['/relative/path', null],
    ['ftp://example.com/file', null],
    ['', null],
    [null, null],
  ])('%s may become a link: %s', (address, expected) => {
    expect(safeLink(address)).toBe(expected);
  });

  it.each([
    ['https://img.example.com/p.jpg', 'https://img.example.com/p.jpg'],
    ['data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['http://img.example.com/p.jpg', null],
    ['data:text/html,<b>x</b>', null],
    ['javascript:alert(1)', null],
    ['//img.example.com/p.jpg', null],
    [undefined, null],
  ])('a picture from %s loads from: %s', (address, expected) => {
    expect(safePicture(address)).toBe(expected);
  });
});
