// The records and refusals that pass between the page application and the trading service,
// one file per area. The page application and the stand-in service both import them, so a
// change to a record shows up as a type error on both sides.
export * from './refusals';
export * from './identity';
export * from './market';
export * from './trading';
export * from './research';
export * from './operator';
