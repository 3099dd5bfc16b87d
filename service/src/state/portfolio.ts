// Engine status, the wallet, connection and practice portfolios, results and the signal track record.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface PortfolioState {}

export function createPortfolioState(): PortfolioState {
  return {};
}
