// What the person holds in the internal practice account, and the risk of those holdings.
import type { FastifyPluginAsync } from 'fastify';
import type { PortfolioRisk, PracticePortfolio } from '../../../contract';
import { portfolioRisk, practicePortfolio } from '../domain/accounts';
import { requireTrader } from '../guards';

export const portfolioRoutes: FastifyPluginAsync = async (app) => {
  const { state, now } = app.service;

  app.get('/api/v1/quant/portfolio', async (request): Promise<PracticePortfolio> => {
    const { user } = requireTrader(request);
    return practicePortfolio(state, user.id, now());
  });

  app.get('/api/v1/quant/portfolio-risk', async (request): Promise<PortfolioRisk> => {
    const { user } = requireTrader(request);
    return portfolioRisk(practicePortfolio(state, user.id, now()), now());
  });
};
