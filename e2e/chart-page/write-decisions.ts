// Writes 300 entries of the stand-in's decision log (five stocks over sixty trading days, newest
// first, each with its layered reasoning) for the page benchmark's decision log view.
// Usage: npx tsx e2e/chart-page/write-decisions.ts <file>
import { writeFileSync } from 'node:fs';
import { evaluateStrategy } from '../../service/src/routes/strategies';
import type { StoredStrategy } from '../../service/src/state/strategies';

const file = process.argv[2];
if (!file) throw new Error('usage: write-decisions.ts <file>');
const nowMs = Date.parse('2026-03-04T21:00:00Z');
const strategy: StoredStrategy = {
  id: 'stg-1',
  name: 'Morlesk Core',
  kind: 'morlesk_core',
  status: 'active',
  version: 1,
  approval: 'ask',
  symbols: ['AAPL', 'MSFT', 'NVDA', 'JPM', 'COST'],
  allocation_pct: 20,
  connection_id: null,
  params: {},
  last_backtest: null,
  created: nowMs,
  activated: nowMs,
  unproven: false,
  held: {},
  evaluated_day: null,
};
const days = Array.from({ length: 60 }, (_, i) => 60 - i);
const entries = evaluateStrategy(strategy, days, 'paper', { killSwitch: false, maxOrder: 5000 }, nowMs).reverse();
writeFileSync(file, JSON.stringify(entries));
