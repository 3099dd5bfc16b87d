// The records and refusals that pass between the page application and the trading service,
// one file per area. Each record is a schema, and its type is inferred from it: the schema's input
// is what the service may send, its output what the pages read. The pages read every answer
// through its schema and the stand-in builds its answers to the same types, so a change to a
// record shows up on both sides.
export * from './refusals';
export * from './identity';
export * from './market';
export * from './trading';
export * from './research';
export * from './operator';
