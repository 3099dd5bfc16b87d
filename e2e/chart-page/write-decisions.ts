// Writes 300 entries of the stand-in's decision log (five stocks over sixty trading days, newest
// first, each with its layered reasoning) for the page benchmark's decision log view.
// Usage: npx tsx e2e/chart-page/write-decisions.ts <file>
import { writeFileSync } from 'node:fs';
import { evaluate } from '../../service/src/domain/bot';
import { weekdaysFrom } from '../../service/src/domain/calendar';
import { createState } from '../../service/src/state';
import { decisionsOf, strategiesOf, type StoredStrategy } from '../../service/src/state/strategies';
import { Store } from '../../service/src/store';

const file = process.argv[2];
if (!file) throw new Error('usage: write-decisions.ts <file>');
const nowMs = Date.parse('2026-03-04T21:00:00Z');
const state = createState();
const store = new Store(state, { accessSeconds: 900, refreshSeconds: 3600, stepUpSeconds: 300 }, () => nowMs);
const userId = store.addUser('bench@example.com', '', true).id;
const strategy: StoredStrategy = {
  id: 'stg-1',
  name: 'Morlesk Core',
  kind: 'morlesk_core',
  status: 'active',
  version: 1,
  approval: 'auto',
  symbols: ['AAPL', 'MSFT', 'NVDA', 'JPM', 'COST'],
  allocation_pct: 20,
  connection_id: null,
  params: {},
  last_backtest: null,
  created: nowMs,
  activated: nowMs,
  unproven: false,
  evaluated_day: null,
};
strategiesOf(state.strategies, userId).push(strategy);
for (let back = 60; back >= 1; back--) evaluate({ state, store, now: () => nowMs }, userId, strategy, weekdaysFrom('2026-03-04', -back));
writeFileSync(file, JSON.stringify(decisionsOf(state.strategies, userId)));
