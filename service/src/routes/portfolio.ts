// What the person holds: the internal practice account with the risk of its holdings, and the
// balances of every connected broker account.
import type { FastifyPluginAsync } from 'fastify';
import type { PortfolioRisk, PracticePortfolio, PracticePosition } from '../../../contract';
import { requireTrader } from '../guards';
import { mean, stdev, sum } from '../stats';
import { practicePortfolio, recentCloses, replayPracticeAccount } from './practiceHistory';

const YEAR = 252;
/** One-sided 95 % point of the standard normal. */
const Z95 = 1.645;

const dailyReturns = (closes: readonly number[]) => closes.slice(1).map((c, i) => c / (closes[i] ?? c) - 1);

/**
 * What-if risk of today's holdings over their last year of daily returns. Losses are given as
 * positive fractions of the holdings' value.
 */
export function portfolioRisk(portfolio: PracticePortfolio, nowMs: number): PortfolioRisk {
  const held = portfolio.positions.filter((p) => p.value > 0);
  const invested = sum(held.map((p) => p.value));
  if (held.length === 0 || invested <= 0) return { note: 'Nothing is held right now, so there is no risk to measure.' };

  const weights = held.map((p) => p.value / invested);
  const series = held.map((p: PracticePosition) => dailyReturns(recentCloses(p.symbol, YEAR + 1, nowMs)));
  const length = Math.min(...series.map((s) => s.length));
  if (length < 20) return { note: 'The holdings have too little price history to measure their risk.' };
  const aligned = series.map((s) => s.slice(-length));
  const combined = Array.from({ length }, (_, t) => sum(aligned.map((s, i) => (weights[i] ?? 0) * (s[t] ?? 0))));

  const daily = stdev(combined);
  const worst = [...combined].sort((a, b) => a - b).slice(0, Math.max(1, Math.floor(length * 0.05)));
  const market = dailyReturns(recentCloses('SPY', YEAR + 1, nowMs)).slice(-length);
  const marketVar = stdev(market) ** 2;
  const mp = mean(combined);
  const mm = mean(market);
  const cov = length > 1 ? sum(combined.map((r, t) => (r - mp) * ((market[t] ?? 0) - mm))) / (length - 1) : 0;
  const largest = held.reduce((a, b) => (b.value > a.value ? b : a));
  const var95 = Z95 * daily;

  return {
    vol_annual: daily * Math.sqrt(YEAR),
    var95_1d_parametric: var95,
    var95_1d_usd: Math.round(var95 * invested),
    cvar95_1d_historical: -mean(worst),
    beta: marketVar > 0 ? cov / marketVar : null,
    concentration: {
      effective_positions: 1 / sum(weights.map((w) => w * w)),
      largest: largest.symbol,
      largest_weight: largest.value / invested,
    },
    invested_fraction: portfolio.equity > 0 ? invested / portfolio.equity : 0,
  };
}

export const portfolioRoutes: FastifyPluginAsync = async (app) => {
  const { now } = app.service;

  app.get('/api/v1/quant/portfolio', async (request): Promise<PracticePortfolio> => {
    const { user } = requireTrader(request);
    return practicePortfolio(replayPracticeAccount(user.id, now()));
  });

  app.get('/api/v1/quant/portfolio-risk', async (request): Promise<PortfolioRisk> => {
    const { user } = requireTrader(request);
    return portfolioRisk(practicePortfolio(replayPracticeAccount(user.id, now())), now());
  });
};
