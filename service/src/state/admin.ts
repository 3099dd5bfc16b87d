// The operator console: the global trading halt, the news-source token and the setup checklist.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface AdminState {
  /** Trading halted for everyone by an operator: no strategy starts, the engine reports it. */
  global_halt: boolean;
}

export function createAdminState(): AdminState {
  return { global_halt: false };
}
