// The trading pages' calls to the service: one typed function per route. Paths are written
// here only, and every id goes into its path through `segment`.
import { apiRequest, segment, query } from '../core/api';

// ---------------------------------------------------------------------------
// Brokers and the bot's authorisation.

// ---------------------------------------------------------------------------
// Trade approvals.

// ---------------------------------------------------------------------------
// Strategies and the decision log.

// ---------------------------------------------------------------------------
// Home.

// ---------------------------------------------------------------------------
// Holdings.

// ---------------------------------------------------------------------------
// Results.
