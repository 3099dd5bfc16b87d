// The screener's presets and its screens over the large-cap universe.
import * as v from 'valibot';
import { ScreenerAnswer, ScreenerPresets } from '../../../contract';
import { screen, screenerPresets } from '../domain/screener';
import { textOf, type Routes } from '../schema';

const screenQuery = v.object({
  preset: v.optional(textOf(40), 'momentum'),
  limit: v.optional(v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(100)), 20),
});

export const screenerRoutes: Routes = async (app) => {
  const signedIn = { guard: 'user' } as const;

  app.get('/api/v1/screener/presets', { config: signedIn, schema: { response: { 200: ScreenerPresets } } }, async () => screenerPresets());

  app.get('/api/v1/screener', { config: signedIn, schema: { querystring: screenQuery, response: { 200: ScreenerAnswer } } }, async (request) =>
    screen(request.query.preset, request.query.limit, app.service.now()),
  );
};
