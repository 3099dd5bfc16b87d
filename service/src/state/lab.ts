// The strategy lab and the Sim Lab: runs kept for their charts.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface LabState {}

export function createLabState(): LabState {
  return {};
}
