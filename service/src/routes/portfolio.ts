// What the person holds in the internal practice account, and the risk of those holdings.
import { PortfolioRisk, PracticePortfolio } from '../../../contract';
import { portfolioRisk, practicePortfolio } from '../domain/accounts';
import type { Routes } from '../schema';

export const portfolioRoutes: Routes = async (app) => {
  const { state, now } = app.service;
  const trader = { guard: 'trader' } as const;

  app.get('/api/v1/quant/portfolio', { config: trader, schema: { response: { 200: PracticePortfolio } } }, async (request) =>
    practicePortfolio(state, request.caller.user.id, now()),
  );

  app.get('/api/v1/quant/portfolio-risk', { config: trader, schema: { response: { 200: PortfolioRisk } } }, async (request) =>
    portfolioRisk(practicePortfolio(state, request.caller.user.id, now()), now()),
  );
};
