// Route schemas are the contract's records. A route declares what it reads and what it answers as
// Valibot schemas, with its guard beside them (guards.ts):
//
//   app.put('/api/v1/risk', { config: { guard: 'user', stepUp: true }, schema: { body: LimitsUpdate, response: { 200: RiskLimits } } },
//     async (request) => ...);
//
// fastify checks a request against the schema's JSON Schema form (server.ts words every problem),
// and the handler's request and answer are typed from the same schemas. Limits that are the
// service's own rules (lengths, ranges, formats) refine the contract's request records here: the
// pages do not rely on them, and a refinement can only narrow what a record admits.
import { toJsonSchema, type ConversionConfig, type JsonSchema } from '@valibot/to-json-schema';
import type { FastifyPluginAsync, FastifyTypeProvider, RawServerDefault } from 'fastify';
import * as v from 'valibot';
import { isAddressOrRange } from './addresses';

/** Types a route's request from its schemas (after defaults) and its answer from what its records admit. */
export interface ValibotTypes extends FastifyTypeProvider {
  validator: this['schema'] extends v.GenericSchema ? v.InferOutput<this['schema']> : unknown;
  serializer: this['schema'] extends v.GenericSchema ? v.InferInput<this['schema']> : unknown;
}

/** One feature's routes. */
export type Routes = FastifyPluginAsync<Record<never, never>, RawServerDefault, ValibotTypes>;

/** The answer of a route that answers with no body (204). */
export const NoContent = v.undefined();

type Narrowing<E extends v.ObjectEntries> = {
  [K in keyof E]?: v.GenericSchema<v.InferInput<E[K]>, v.InferOutput<E[K]>>;
};

/**
 * A request record of the contract with the service's own limits on some of its fields. Each
 * field given must admit no more than the record's own, and keeps its place in the record.
 */
export function limited<E extends v.ObjectEntries, const N extends Narrowing<E>>(record: v.ObjectSchema<E, undefined>, narrowed: N) {
  return v.object({ ...record.entries, ...narrowed } as unknown as Omit<E, keyof N> & { [K in keyof N]-?: Exclude<N[K], undefined> });
}

/** The JSON Schema keywords each rule below stands for, by its check. */
const KEYWORDS = new WeakMap<object, JsonSchema>();

/** A check that the JSON Schema form states with `keywords`. */
export function rule<T>(keywords: JsonSchema, check: (value: T) => boolean) {
  KEYWORDS.set(check, keywords);
  return v.check(check);
}

export interface Format {
  validate(value: string): boolean;
  /** What a refusal says of a value that is not of the format, after the field's name. */
  message(value: string): string;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const TIME_OF_DAY = /^([01]\d|2[0-3]):([0-5]\d)(?::([0-5]\d))?$/;
const TICKER = /^[A-Za-z][A-Za-z.-]{0,9}$/;

/** Formats of this service's own; each feature adds its own in its section. */
export const FORMATS = {
  // --- identity
  /** Blanks around the address are allowed; handlers trim and lower-case it. */
  email: { validate: (value) => EMAIL.test(value.trim()), message: () => 'not a valid email address' },
  // --- security
  'ip-or-range': { validate: (value) => isAddressOrRange(value.trim()), message: (value) => `"${value}" is not an IP address or range` },
  // --- risk
  'time-of-day': { validate: (value) => TIME_OF_DAY.test(value), message: () => 'must be a time of day like 09:45' },
  ticker: { validate: (value) => TICKER.test(value), message: (value) => `not a ticker: ${value}` },
} satisfies Record<string, Format>;

/** A text of one of the formats above. */
export function format(name: keyof typeof FORMATS) {
  return rule<string>({ format: name }, FORMATS[name].validate);
}

/** A text of at most `max` characters (and at least `min`). */
export function textOf(max: number, min = 0) {
  return min > 0 ? v.pipe(v.string(), v.minLength(min), v.maxLength(max)) : v.pipe(v.string(), v.maxLength(max));
}

/** A path naming one of the caller's things by its id. */
export const idParams = v.object({ id: textOf(64, 1) });

// --- identity: the fields both sign-ins share

/** An authenticator code as typed. */
export const code = textOf(16);
/** The device a sign-in names, for the device list of the security centre. */
export const deviceFields = { device_id: v.nullable(textOf(64)), device_label: textOf(80) };

/**
 * A nullable field as one type list rather than a choice of two schemas, so a refusal names
 * both types in one item ("must be text or null") instead of one item per choice.
 */
const nullableAsTypeList: ConversionConfig['overrideSchema'] = ({ valibotSchema, jsonSchema }) => {
  if (valibotSchema.type !== 'nullable' && valibotSchema.type !== 'nullish') return undefined;
  // The checker fills a default in for a field left out, never for a null.
  if ('default' in valibotSchema && valibotSchema.default !== undefined) throw new Error('A null read as a default cannot be checked.');
  const [inner, none] = jsonSchema.anyOf ?? [];
  if (typeof inner !== 'object' || typeof inner.type !== 'string' || typeof none !== 'object' || none.type !== 'null') return undefined;
  const { anyOf: _choices, ...rest } = jsonSchema;
  return { ...inner, ...rest, type: [inner.type, 'null'], ...(inner.enum ? { enum: [...inner.enum, null] } : {}) };
};

const rulesAsKeywords: ConversionConfig['overrideAction'] = ({ valibotAction, jsonSchema }) => {
  const check: unknown = valibotAction.type === 'check' && 'requirement' in valibotAction ? valibotAction.requirement : undefined;
  const keywords = typeof check === 'function' ? KEYWORDS.get(check) : undefined;
  return keywords ? { ...jsonSchema, ...keywords } : undefined;
};

const jsonForms = new WeakMap<v.GenericSchema, JsonSchema>();

/**
 * The JSON Schema a request is checked against. The checker fills in the default of a field left
 * out but applies no transform, so a request schema that would change what was sent otherwise
 * cannot be checked, and is refused here rather than let its handler read what it did not say.
 */
export function requestJsonSchema(schema: v.GenericSchema, where: string): JsonSchema {
  const known = jsonForms.get(schema);
  if (known) return known;
  const config = { errorMode: 'throw', overrideSchema: nullableAsTypeList, overrideAction: rulesAsKeywords } as const;
  let sent: JsonSchema;
  try {
    sent = toJsonSchema(schema, { ...config, typeMode: 'input' });
    const read = toJsonSchema(schema, { ...config, typeMode: 'output' });
    if (JSON.stringify(read) !== JSON.stringify(sent)) throw new Error('It reads something else than what was sent.');
  } catch (error) {
    throw new Error(`The ${where} schema cannot be checked as it is. ${error instanceof Error ? error.message : String(error)}`);
  }
  jsonForms.set(schema, sent);
  return sent;
}
