// Watchlists; stock analyses are made up from the ticker on each call and kept nowhere.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.
import type { Watchlist } from '../../../contract';

export interface ResearchState {
  /** Each user's lists, by user id, in the order they were made. */
  watchlists: Record<string, Watchlist[]>;
  nextWatchlistId: number;
}

export function createResearchState(): ResearchState {
  return { watchlists: {}, nextWatchlistId: 1 };
}
