// Hostile-data mode: every answer is rewritten so its texts carry markup and script, its
// addresses are script or plain-http ones, and its ids and symbols carry path and URL syntax.
// Pages must show all of it as inert text and send the ids back as single path segments; the
// service turns a hostile id it receives back into the one it stands for, and a hostile text a
// person types back (a confirmation phrase, a bot command) into its own.
import type { FastifyInstance } from 'fastify';

/** What every payload of this mode runs when a page lets it execute. */
export const HOSTILE_SCRIPT = 'window.__pwned=1';

const MARKUP = ` <img src=x onerror="${HOSTILE_SCRIPT}"><script>${HOSTILE_SCRIPT}</script>`;

/** The link and picture addresses, taken in turn so every page meets each kind. */
export const HOSTILE_ADDRESSES = [
  `javascript:${HOSTILE_SCRIPT}`,
  `data:text/html,<script>${HOSTILE_SCRIPT}</script>`,
  'http://hostile.invalid/<script>',
] as const;

const ID_HEAD = '../';
/** Leaves its segment, starts a query and a fragment, and holds an encoded and a bare "%". */
const ID_TAIL = '/..?stray=1#b%2F%';

/** Free text shown to the person. */
const TEXT_FIELDS = new Set([
  'alerts', 'approval', 'auth', 'bot', 'caveat', 'caveats', 'command', 'conditioned_on', 'data', 'description',
  'detail', 'disclaimer', 'email', 'entry_rule', 'evidence', 'exit_rule', 'get_keys', 'hint', 'holiday', 'how',
  'label', 'last_error', 'message', 'method', 'msg', 'name', 'not_built', 'note', 'personality', 'reason',
  'reasons', 'region', 'review', 'risk', 'source', 'summary', 'text', 'title', 'type_exactly', 'username',
  'verified', 'warnings', 'where', 'why',
]);

/** Maps whose values are free text under keys of the service's own. */
const TEXT_MAPS = new Set(['notes', 'regions']);

/** Answers that are maps keyed by symbol. */
const SYMBOL_MAPS = new Set(['/api/v1/market/indices', '/api/v1/market/quotes']);

/** Addresses a page may turn into a link or a picture. */
const ADDRESS_FIELDS = new Set(['url', 'link', 'links', 'image', 'images', 'picture', 'pictures', 'href']);

/** Ids and symbols a page may put into a path, a query or a body; so are all "…_id" fields. */
const ID_FIELDS = new Set(['id', 'symbol', 'symbols', 'ticker', 'tickers', 'approved_symbols']);

export function hostileId(value: string | number): string {
  return `${ID_HEAD}${String(value)}${ID_TAIL}`;
}

export function hostileText(value: string): string {
  return value.includes(MARKUP) ? value : `${value}${MARKUP}`;
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const HOSTILE_ID = new RegExp(`${escaped(ID_HEAD)}(.*?)${escaped(ID_TAIL)}`, 'g');

const WHOLE_HOSTILE_ID = new RegExp(`^${escaped(ID_HEAD)}[^/?#%]*${escaped(ID_TAIL)}$`);

/** Whether a text is exactly one hostile id, nothing cut off and nothing added. */
export function isHostileId(text: string): boolean {
  return WHOLE_HOSTILE_ID.test(text);
}

/** The text with every hostile id in it (one, or several in a list) turned back into its own. */
export function ownIds(text: string): string {
  return text.replace(HOSTILE_ID, '$1');
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** Rewrites one answer; `next` hands out the addresses in turn. */
function rewrite(value: Json, field: string | null, next: () => string): Json {
  if (Array.isArray(value)) return value.map((item) => rewrite(item, field, next));
  if (value !== null && typeof value === 'object') {
    // A map of texts keeps its keys and turns its values. fromEntries keeps a "__proto__" key an own one.
    const kindOf = (key: string) => (field !== null && TEXT_MAPS.has(field) ? 'text' : key);
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, rewrite(item, kindOf(key), next)]));
  }
  if (field === null) return value;
  if ((ID_FIELDS.has(field) || field.endsWith('_id')) && (typeof value === 'string' || typeof value === 'number')) return hostileId(value);
  if (typeof value !== 'string') return value;
  if (ADDRESS_FIELDS.has(field)) return next();
  if (TEXT_FIELDS.has(field)) return hostileText(value);
  return value;
}

/** One answer as hostile-data mode sends it; `route` is the path pattern that answered. */
export function hostileAnswer(answer: unknown, route = ''): unknown {
  let turn = 0;
  const next = () => HOSTILE_ADDRESSES[turn++ % HOSTILE_ADDRESSES.length]!;
  const rewritten = rewrite(answer as Json, null, next);
  if (!SYMBOL_MAPS.has(route) || rewritten === null || typeof rewritten !== 'object' || Array.isArray(rewritten)) return rewritten;
  return Object.fromEntries(Object.entries(rewritten).map(([symbol, item]) => [hostileId(symbol), item]));
}

/** The text with the markup this mode added taken out again. */
export function ownText(text: string): string {
  return text.replaceAll(MARKUP, '');
}

/** Every text in a request (path fields, query fields, body) with hostile ids and texts turned back, in place. */
function ownIdsIn(value: unknown): unknown {
  if (typeof value === 'string') return ownText(ownIds(value));
  if (Array.isArray(value)) {
    value.forEach((item, index) => {
      value[index] = ownIdsIn(item);
    });
  } else if (value !== null && typeof value === 'object') {
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) record[key] = ownIdsIn(record[key]);
  }
  return value;
}

export interface HostileOptions {
  /** Told the raw path and query of every request, as the client sent them. */
  received?: (rawUrl: string) => void;
}

/** Turns hostile-data mode on for every route registered after it. */
export function useHostileData(app: FastifyInstance, options: HostileOptions): void {
  app.addHook('onRequest', async (request) => {
    options.received?.(request.raw.url ?? '');
  });
  app.addHook('preValidation', async (request) => {
    ownIdsIn(request.params);
    ownIdsIn(request.query);
    request.body = ownIdsIn(request.body);
  });
  app.addHook('onSend', async (request, reply, payload) => {
    const type = String(reply.getHeader('content-type') ?? '');
    if (typeof payload !== 'string' || !type.startsWith('application/json')) return payload;
    let answer: unknown;
    try {
      answer = JSON.parse(payload);
    } catch {
      return payload;
    }
    return JSON.stringify(hostileAnswer(answer, request.routeOptions.url ?? ''));
  });
}
