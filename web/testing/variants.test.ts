import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { sample, variants } from './variants';

const Record = v.object({
  id: v.string(),
  note: v.optional(v.string()),
  hint: v.nullish(v.string()),
  ok: v.boolean(),
  items: v.array(v.object({ price: v.nullable(v.number()) })),
  answer: v.union([v.object({ note: v.string() }), v.object({ rows: v.array(v.number()) })]),
});

describe('answers made from a schema', () => {
  it('the full answer fills every part; the least leaves out what may be left out', () => {
    expect(v.is(Record, sample(Record, 'full'))).toBe(true);
    expect(sample(Record, 'least')).toEqual({ id: 'id', ok: true, items: [], answer: { note: 'note' } });
  });

  it('a variant per part left out, per part set to null, per flag turned and per other branch, each one the schema reads', () => {
    const made = variants(Record, sample(Record, 'full'));
    expect(made.map((variant) => variant.name)).toEqual([
      'the base answer',
      'the least answer',
      'note missing',
      'hint missing',
      'hint null',
      'ok turned false',
      'items[0].price null',
      'answer as branch 2, full',
      'answer as branch 2, least',
    ]);
    expect(made.every((variant) => v.is(Record, variant.answer))).toBe(true);
    expect(made.find((variant) => variant.name === 'hint null')?.answer).toMatchObject({ hint: null, note: 'note' });
  });
});
