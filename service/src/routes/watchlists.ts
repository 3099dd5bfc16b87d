// Watchlists: each user's named lists of tickers, which My stocks shows and Home summarises.
import * as v from 'valibot';
import { Watchlist, WatchlistDraft, Watchlists } from '../../../contract';
import { HttpError } from '../errors';
import { spellTicker } from '../domain/market';
import { idParams, limited, NoContent, textOf, type Routes } from '../schema';

const draft = limited(WatchlistDraft, { name: textOf(100, 1), symbols: v.pipe(v.array(textOf(16)), v.maxLength(100)) });

/**
 * Tickers as the service spells them, each once; refuses anything that cannot be a stock ticker.
 * A well-formed ticker the market has no data for is kept: the list shows it without a quote.
 */
function cleanSymbols(symbols: readonly string[]): string[] {
  const refused = symbols.filter((s) => spellTicker(s) === null);
  if (refused.length > 0) {
    throw new HttpError(422, `Not a stock ticker: ${refused.map((s) => s.trim()).join(', ')}.`);
  }
  return [...new Set(symbols.map((s) => spellTicker(s) as string))];
}

export const watchlistRoutes: Routes = async (app) => {
  const research = () => app.service.state.research;
  const signedIn = { guard: 'user' } as const;

  app.get('/api/v1/watchlists', { config: signedIn, schema: { response: { 200: Watchlists } } }, async (request) =>
    research().watchlists[request.caller.user.id] ?? [],
  );

  app.post('/api/v1/watchlists', { config: signedIn, schema: { body: draft, response: { 201: Watchlist } } }, async (request, reply) => {
    const { user } = request.caller;
    const name = request.body.name.trim();
    if (name === '') throw new HttpError(422, 'Give the watchlist a name.');
    const state = research();
    const list: Watchlist = { id: state.nextWatchlistId++, name, symbols: cleanSymbols(request.body.symbols) };
    state.watchlists[user.id] = [...(state.watchlists[user.id] ?? []), list];
    reply.status(201);
    return list;
  });

  app.delete('/api/v1/watchlists/:id', { config: signedIn, schema: { params: idParams, response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    const state = research();
    const lists = state.watchlists[user.id] ?? [];
    // Another user's list is answered like a missing one, so ids reveal nothing.
    if (!lists.some((l) => String(l.id) === request.params.id)) throw new HttpError(404, 'Watchlist not found.');
    state.watchlists[user.id] = lists.filter((l) => String(l.id) !== request.params.id);
    reply.status(204);
  });
};
