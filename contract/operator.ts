// The operator console and the service's health.

// ---------------------------------------------------------------------------
// Service health.

export interface Health {
  status: 'ok';
  version: string;
}

// ---------------------------------------------------------------------------
// Operator console.
