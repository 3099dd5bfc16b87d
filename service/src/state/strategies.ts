// Strategies with their versions and backtests, readiness, run-once results and the decision log.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface StrategiesState {}

export function createStrategiesState(): StrategiesState {
  return {};
}
