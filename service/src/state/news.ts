// News and per-stock intelligence, the market overview and the screener.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface NewsState {}

export function createNewsState(): NewsState {
  return {};
}
