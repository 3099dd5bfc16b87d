// Broker connections, the bot's authorisation on each, and the trade-approval queue.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface BrokersState {}

export function createBrokersState(): BrokersState {
  return {};
}
