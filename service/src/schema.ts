// Request schemas, written once per route: plain JSON schema that fastify checks a request
// against, carrying the TypeScript type of what it admits, so a handler's body, params and
// query are typed from the same text:
//
//   const login = object({ email: text({ maxLength: 254 }), totp_code: nullable(text()) }, ['totp_code']);
//   app.post<{ Body: Static<typeof login> }>('/api/v1/auth/login', { schema: { body: login } }, handler);
//
// A refusal names each problem in words (server.ts); formats below say what they expect.
import { isAddressOrRange } from './addresses';

declare const admits: unique symbol;

/** A JSON schema that admits values of type T. */
export type Schema<T> = { readonly [admits]?: T } & { readonly [keyword: string]: unknown };

export type Static<S> = S extends Schema<infer T> ? T : never;

interface TextOptions {
  minLength?: number;
  maxLength?: number;
  /** A name from FORMATS, or one of the usual JSON-schema formats ("date", "date-time", "uri"). */
  format?: string;
  pattern?: string;
  enum?: readonly string[];
}

interface NumberOptions {
  minimum?: number;
  maximum?: number;
  exclusiveMinimum?: number;
  exclusiveMaximum?: number;
}

export function text(options: TextOptions = {}): Schema<string> {
  return { type: 'string', ...options };
}

/** One of a few fixed texts. */
export function oneOf<const T extends readonly string[]>(values: T): Schema<T[number]> {
  return { type: 'string', enum: values };
}

export function number(options: NumberOptions = {}): Schema<number> {
  return { type: 'number', ...options };
}

export function integer(options: NumberOptions = {}): Schema<number> {
  return { type: 'integer', ...options };
}

export function boolean(): Schema<boolean> {
  return { type: 'boolean' };
}

export function list<T>(items: Schema<T>, options: { minItems?: number; maxItems?: number } = {}): Schema<T[]> {
  return { type: 'array', items, ...options };
}

/** The same schema, or null. */
export function nullable<T>(schema: Schema<T>): Schema<T | null> {
  return { ...schema, type: [schema.type, 'null'] };
}

type Simplify<T> = { [K in keyof T]: T[K] } & {};
type Shape<P extends Record<string, Schema<unknown>>, O extends keyof P> = Simplify<
  { [K in Exclude<keyof P, O>]: Static<P[K]> } & { [K in O]?: Static<P[K]> }
>;

/** An object with these fields, all required but the ones named optional. Other fields are let through and ignored. */
export function object<P extends Record<string, Schema<unknown>>, O extends keyof P & string = never>(
  properties: P,
  optional: readonly O[] = [],
): Schema<Shape<P, O>> {
  const required = Object.keys(properties).filter((key) => !(optional as readonly string[]).includes(key));
  return { type: 'object', properties, ...(required.length > 0 ? { required } : {}) };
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
export const FORMATS: Record<string, Format> = {
  // --- identity
  /** Blanks around the address are allowed; handlers trim and lower-case it. */
  email: { validate: (value) => EMAIL.test(value.trim()), message: () => 'not a valid email address' },
  // --- security
  'ip-or-range': { validate: (value) => isAddressOrRange(value.trim()), message: (value) => `"${value}" is not an IP address or range` },
  // --- risk
  'time-of-day': { validate: (value) => TIME_OF_DAY.test(value), message: () => 'must be a time of day like 09:45' },
  ticker: { validate: (value) => TICKER.test(value), message: (value) => `not a ticker: ${value}` },
};
