// The intelligence sources and the X bearer token of the bot's news check, for operators only.
// The token is sealed before it reaches the state; nothing but its hint ever leaves the service.
import * as v from 'valibot';
import { IntelSourcesStatus, NewsSourcesStatus, XTokenUpdate } from '../../../contract';
import { limited, NoContent, type Routes } from '../schema';
import { seal, unseal } from '../sealed';
import type { AdminState } from '../state/admin';
import { recordEvent } from '../domain/accountSettings';

export const X_TOKEN_MIN = 20;
const X_TOKEN_MAX = 1024;

/** The token the news check sends to X, or null when none is stored (or it cannot be opened). */
export function xBearerToken(admin: AdminState): string | null {
  return admin.x_token ? unseal(admin.x_token.sealed) : null;
}

/** Enough to recognise a token by, too little to use it. */
export function tokenHint(token: string): string {
  return `…${token.slice(-4)}`;
}

const NOTES = {
  google_news: 'Google News headlines are free and need no key. They can stop a buy, never start one.',
  x_on: 'Posts about the stock are read from X with the stored bearer token.',
  x_off: "X's search interface is a paid product on X's side; without a token the bot reads Google News alone.",
};

const tokenUpdate = limited(XTokenUpdate, {
  // Printable characters without blanks: the token goes into a request header as it is.
  bearer_token: v.pipe(v.string(), v.minLength(X_TOKEN_MIN), v.maxLength(X_TOKEN_MAX), v.regex(/^[\x21-\x7e]+$/)),
});

export const adminSourcesRoutes: Routes = async (app) => {
  const { store, state, now } = app.service;
  const operator = { guard: 'operator' } as const;

  app.get('/api/v1/admin/intel/sources', { config: operator, schema: { response: { 200: IntelSourcesStatus } } }, async () => {
    const x = state.admin.x_token !== null;
    return {
      configured: { google_news: true, yahoo_finance: true, x },
      health: state.admin.source_health,
      notes: { google_news: NOTES.google_news, x: x ? NOTES.x_on : NOTES.x_off },
    };
  });

  app.get('/api/v1/admin/news/status', { config: operator, schema: { response: { 200: NewsSourcesStatus } } }, async () => {
    const stored = state.admin.x_token;
    return { x: { configured: stored !== null, hint: stored?.hint ?? '' } };
  });

  app.put('/api/v1/admin/news/x-token', { config: operator, schema: { body: tokenUpdate, response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    const token = request.body.bearer_token;
    state.admin.x_token = { sealed: seal(token), hint: tokenHint(token) };
    recordEvent(store, user.id, 'admin.x_token_saved', request.ip, now());
    reply.status(204);
  });

  app.delete('/api/v1/admin/news/x-token', { config: operator, schema: { response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    if (state.admin.x_token !== null) {
      state.admin.x_token = null;
      recordEvent(store, user.id, 'admin.x_token_removed', request.ip, now());
    }
    reply.status(204);
  });
};
