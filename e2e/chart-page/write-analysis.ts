// Writes the stand-in's full analysis of one ticker as the service would send it, for the page
// benchmark's Check a stock view. Usage: npx tsx e2e/chart-page/write-analysis.ts <file>
import { writeFileSync } from 'node:fs';
import { stockAnalysis } from '../../service/src/domain/analysis';

const file = process.argv[2];
if (!file) throw new Error('usage: write-analysis.ts <file>');
writeFileSync(file, JSON.stringify(stockAnalysis('MSFT', Date.parse('2026-03-04T21:00:00Z'))));
