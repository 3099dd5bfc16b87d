// Watchlists: each user's named lists of tickers, which My stocks shows and Home summarises.
import type { FastifyPluginAsync } from 'fastify';
import type { Watchlist, WatchlistDraft } from '../../../contract';
import { HttpError } from '../errors';
import { requireUser } from '../guards';
import { knownTicker } from '../domain/market';

const DRAFT_SCHEMA = {
  type: 'object',
  properties: {
    name: { type: 'string', minLength: 1, maxLength: 100 },
    symbols: { type: 'array', maxItems: 100, items: { type: 'string', maxLength: 16 } },
  },
  required: ['name', 'symbols'],
  additionalProperties: false,
} as const;

/** Tickers as the service spells them, each once; refuses anything that is not a stock ticker. */
function cleanSymbols(symbols: readonly string[]): string[] {
  const refused = symbols.filter((s) => knownTicker(s) === null);
  if (refused.length > 0) {
    throw new HttpError(422, `Not a stock ticker: ${refused.map((s) => s.trim()).join(', ')}.`);
  }
  return [...new Set(symbols.map((s) => knownTicker(s) as string))];
}

export const watchlistRoutes: FastifyPluginAsync = async (app) => {
  const research = () => app.service.state.research;

  app.get('/api/v1/watchlists', async (request): Promise<Watchlist[]> => {
    const { user } = requireUser(request);
    return research().watchlists[user.id] ?? [];
  });

  app.post<{ Body: WatchlistDraft }>('/api/v1/watchlists', { schema: { body: DRAFT_SCHEMA } }, async (request, reply): Promise<Watchlist> => {
    const { user } = requireUser(request);
    const name = request.body.name.trim();
    if (name === '') throw new HttpError(422, 'Give the watchlist a name.');
    const state = research();
    const list: Watchlist = { id: state.nextWatchlistId++, name, symbols: cleanSymbols(request.body.symbols) };
    state.watchlists[user.id] = [...(state.watchlists[user.id] ?? []), list];
    reply.status(201);
    return list;
  });

  app.delete<{ Params: { id: string } }>('/api/v1/watchlists/:id', async (request, reply) => {
    const { user } = requireUser(request);
    const state = research();
    const lists = state.watchlists[user.id] ?? [];
    // Another user's list is answered like a missing one, so ids reveal nothing.
    if (!lists.some((l) => String(l.id) === request.params.id)) throw new HttpError(404, 'Watchlist not found.');
    state.watchlists[user.id] = lists.filter((l) => String(l.id) !== request.params.id);
    return reply.status(204).send();
  });
};
