// Answers made from a record's schema: a full one with every part present, the least one the
// schema allows, and from a base answer one variant per optional part left out, per nullable part
// set to null, per flag turned over and per other branch of a union. The generated-answer test
// draws each with its page.
import * as v from 'valibot';

type Schema = v.GenericSchema & {
  type: string;
  wrapped?: Schema;
  entries?: Record<string, Schema>;
  rest?: Schema;
  item?: Schema;
  items?: Schema[];
  key?: Schema;
  value?: Schema;
  options?: unknown[];
  literal?: unknown;
};

type Path = (string | number)[];

export interface Variant {
  /** What was changed, by the path of the part: "x.hint null", "items[0].url missing". */
  name: string;
  answer: unknown;
}

const OPTIONAL = ['optional', 'exact_optional', 'nullish', 'undefinedable'];
const NULLABLE = ['nullable', 'nullish'];
const WRAPPERS = [...OPTIONAL, 'nullable', 'non_nullable', 'non_nullish', 'non_optional'];

function unwrap(schema: Schema): Schema {
  let s = schema;
  while (WRAPPERS.includes(s.type) && s.wrapped) s = s.wrapped;
  return s;
}

// ---------------------------------------------------------------------------
// Samples.

/** Texts a view recognises, by the name of the field that carries them; anything else says its name. */
const TEXTS: Record<string, (i: number) => string> = {
  status: () => 'active',
  side: () => 'buy',
  provider: () => 'alpaca_paper',
  level: () => 'evidence',
  verdict: () => 'buy',
  template: () => 'verify_email',
  group: () => 'paper',
  action: () => 'enter',
  sentiment: () => 'positive',
  queue_health: () => 'ok',
  reason: () => 'target',
  email: () => 'ana@example.com',
  close: () => '16:00',
  window_start: () => '09:30',
  window_end: () => '16:00',
  symbol: (i) => ['AAPL', 'MSFT', 'NVDA'][i % 3]!,
  ticker: () => 'AAPL',
  key: (i) => ['morlesk_core', 'trend_ema', 'donchian_breakout'][i % 3]!,
  kind: () => 'morlesk_core',
  link: (i) => `https://example.com/story-${i + 1}`,
  url: () => 'https://example.com/link',
  image: () => 'https://example.com/picture.png',
};
const DATES = ['t', 'day', 'date', 'as_of', 'entry_t', 'exit_t', 'opened_day', 'start', 'end', 'next_trading_day', 'earliest_paper_completion'];
const TIMES = ['ts', 'published', 'expires_at', 'last_seen', 'trading_active_from', 'last_ok'];

function sampleText(key: string, i: number): string {
  const known = TEXTS[key];
  if (known) return known(i);
  if (DATES.includes(key)) return `2026-03-${String(2 + i).padStart(2, '0')}`;
  if (TIMES.includes(key)) return `2026-03-04T15:${String(30 + i)}:00Z`;
  return `${key.replaceAll('_', ' ') || 'text'}${i > 0 ? ` ${i + 1}` : ''}`;
}

/** Map keys a view recognises, by the field that holds the map. */
const MAP_KEYS: Record<string, string> = {
  kinds: 'morlesk_core',
  sources: 'google_news',
  regions: 'all',
};

type Mode = 'full' | 'least';

/**
 * An answer the schema accepts: `full` fills every part, lists with two items; `least` leaves out
 * every optional part and empties every list and map it may.
 */
export function sample(schema: v.GenericSchema, mode: Mode, key = '', index = 0): unknown {
  const outer = schema as Schema;
  if (mode === 'least' && OPTIONAL.includes(outer.type)) return undefined;
  if (mode === 'least' && outer.type === 'nullable') return null;
  const s = unwrap(outer);
  switch (s.type) {
    case 'object':
    case 'loose_object':
    case 'strict_object':
    case 'object_with_rest': {
      const out: Record<string, unknown> = {};
      for (const [name, entry] of Object.entries(s.entries ?? {})) {
        const value = sample(entry, mode, name, index);
        if (value !== undefined) out[name] = value;
      }
      return out;
    }
    case 'array':
      return mode === 'least' ? [] : [0, 1].map((i) => sample(s.item!, mode, key, i));
    case 'tuple':
      return (s.items ?? []).map((item, i) => sample(item, mode, key, index + i));
    case 'record':
      return mode === 'least' ? {} : { [MAP_KEYS[key] ?? `${key || 'entry'}_one`]: sample(s.value!, mode, key, index) };
    case 'union':
    case 'variant':
      return sample((s.options as Schema[])[0]!, mode, key, index);
    case 'string':
      return sampleText(key, index);
    case 'number':
      return 1.25 + index;
    case 'boolean':
      return true;
    case 'literal':
      return s.literal;
    case 'picklist':
      return s.options![0];
    case 'null':
      return null;
    case 'unknown':
      return sampleText(key, index);
    default:
      throw new Error(`no sample for a ${s.type} schema at "${key}"`);
  }
}

// ---------------------------------------------------------------------------
// Variants of a base answer.

const LEAVE_OUT = Symbol('leave out');

function changed(root: unknown, path: Path, to: unknown): unknown {
  const copy = structuredClone(root);
  if (path.length === 0) return to;
  let at = copy as Record<string | number, unknown>;
  for (const step of path.slice(0, -1)) at = at[step] as Record<string | number, unknown>;
  const last = path[path.length - 1]!;
  if (to === LEAVE_OUT) delete at[last];
  else at[last] = to;
  return copy;
}

const named = (path: Path) => path.map((p) => (typeof p === 'number' ? `[${p}]` : `.${p}`)).join('').replace(/^\./, '') || 'the answer';

function walk(schema: Schema, value: unknown, path: Path, root: unknown, out: Variant[]): void {
  const s = unwrap(schema);
  const add = (name: string, to: unknown, at: Path = path) => out.push({ name: `${named(at)} ${name}`, answer: changed(root, at, to) });
  switch (s.type) {
    case 'object':
    case 'loose_object':
    case 'strict_object':
    case 'object_with_rest': {
      const record = value as Record<string, unknown>;
      for (const [name, entry] of Object.entries(s.entries ?? {})) {
        if (!Object.hasOwn(record, name)) continue;
        const at = [...path, name];
        if (OPTIONAL.includes(entry.type)) add('missing', LEAVE_OUT, at);
        if (NULLABLE.includes(entry.type) && record[name] !== null) add('null', null, at);
        if (record[name] !== null && record[name] !== undefined) walk(entry, record[name], at, root, out);
      }
      return;
    }
    case 'array': {
      const list = value as unknown[];
      if (list.length > 0) walk(s.item!, list[0], [...path, 0], root, out);
      return;
    }
    case 'tuple':
      (s.items ?? []).forEach((item, i) => walk(item, (value as unknown[])[i], [...path, i], root, out));
      return;
    case 'record': {
      const first = Object.keys(value as object)[0];
      if (first !== undefined) walk(s.value!, (value as Record<string, unknown>)[first], [...path, first], root, out);
      return;
    }
    case 'union':
    case 'variant': {
      const branches = s.options as Schema[];
      const taken = branches.findIndex((b) => v.is(b, value));
      if (taken >= 0) walk(branches[taken]!, value, path, root, out);
      branches.forEach((branch, i) => {
        if (i === taken) return;
        add(`as branch ${i + 1}, full`, sample(branch, 'full', String(path.at(-1) ?? '')));
        add(`as branch ${i + 1}, least`, sample(branch, 'least', String(path.at(-1) ?? '')));
      });
      return;
    }
    case 'boolean':
      add(`turned ${value ? 'false' : 'true'}`, !value);
      return;
    default:
  }
}

/** The base itself, the least answer, and every variant of the base. */
export function variants(schema: v.GenericSchema, base: unknown): Variant[] {
  const out: Variant[] = [
    { name: 'the base answer', answer: base },
    { name: 'the least answer', answer: sample(schema, 'least') },
  ];
  walk(schema as Schema, base, [], base, out);
  return out;
}
