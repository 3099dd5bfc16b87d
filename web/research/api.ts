// The research pages' calls to the service: one typed function per route. Paths are written
// here only; every ticker or id goes into its path through `segment`, query fields through `query`.
import { apiRequest, segment, query } from '../core/api';

// ---------------------------------------------------------------------------
// Check a stock.

// ---------------------------------------------------------------------------
// My stocks.

// ---------------------------------------------------------------------------
// Test a strategy.

// ---------------------------------------------------------------------------
// Sim Lab.

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

// ---------------------------------------------------------------------------
// Market overview and screener.
