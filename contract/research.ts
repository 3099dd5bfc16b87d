// Research: stock analysis, watchlists and quotes, the strategy lab, the Sim Lab, news and
// per-stock intelligence, the market overview and the screener.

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

export {};
