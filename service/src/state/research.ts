// Watchlists; stock analyses are made up from the ticker on each call and kept nowhere.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface ResearchState {}

export function createResearchState(): ResearchState {
  return {};
}
