import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { blank } from '../../contract/fields';
import { StepUpRequest, WatchlistDraft } from '../../contract';
import { format, limited, requestJsonSchema, rule, textOf } from './schema';

const eachOnce = rule<string[]>({ uniqueItems: true }, (list) => new Set(list).size === list.length);

describe('a request schema as the request checker reads it', () => {
  it.each([
    ['a nullable text as one list of types', v.nullable(textOf(3)), { type: ['string', 'null'], maxLength: 3 }],
    ['a nullable choice with null among its values', v.nullable(v.picklist(['ask', 'auto'])), { type: ['string', 'null'], enum: ['ask', 'auto', null] }],
    ['a format of the service', v.pipe(v.string(), format('ticker')), { type: 'string', format: 'ticker' }],
    ['a rule by its keyword', v.pipe(v.array(v.string()), eachOnce), { type: 'array', uniqueItems: true }],
    ['a default, which the checker fills in', v.object({ limit: v.optional(v.number(), 300) }), { properties: { limit: { type: 'number', default: 300 } }, required: [] }],
  ])('%s', (_case, schema, expected) => {
    expect(requestJsonSchema(schema, 'probe')).toMatchObject(expected);
  });

  it.each([
    ['a transform', v.object({ name: v.pipe(v.string(), v.transform((name) => name.trim())) }), 'The "transform" action cannot be converted'],
    ['a default read in place of a null', v.object({ name: blank }), 'A null read as a default cannot be checked.'],
    ['a number read from a text', v.object({ price: v.pipe(v.string(), v.transform(Number), v.number()) }), 'It reads something else than what was sent.'],
  ])('refuses a schema with %s: the checker would pass on what its handler does not expect', (_case, schema, why) => {
    expect(() => requestJsonSchema(schema, 'POST /probe body')).toThrow(`The POST /probe body schema cannot be checked as it is. ${why}`);
  });

  it('checks a rule in Valibot too, so the schema says what the checker enforces', () => {
    expect(v.is(v.pipe(v.string(), format('time-of-day')), '9:45')).toBe(false);
    expect(v.is(v.pipe(v.array(v.string()), eachOnce), ['a', 'a'])).toBe(false);
  });
});

describe('the service limits on a request record', () => {
  it("keep the record's fields in its order, each narrowed where given", () => {
    const draft = limited(WatchlistDraft, { name: textOf(100, 1) });
    expect(Object.keys(draft.entries)).toEqual(Object.keys(WatchlistDraft.entries));
    expect(v.is(draft, { name: '', symbols: [] })).toBe(false);
    expect(v.is(draft, { name: 'Tech', symbols: ['AAPL'] })).toBe(true);
  });

  it('may not admit what the record does not: the pages would send what the service reads otherwise', () => {
    // @ts-expect-error The record's password is a text; a limit cannot make it nullable.
    limited(StepUpRequest, { password: v.nullable(v.string()) });
    // @ts-expect-error Nor turn a required field into one that may be left out.
    limited(StepUpRequest, { totp_code: v.nullish(v.string()) });
  });
});
