// The stand-in's whole state: one slice per feature, each created fresh per server, so tests
// never share state. Slices hold plain JSON data only.
import { createAdminState, type AdminState } from './state/admin';
import { createBrokersState, type BrokersState } from './state/brokers';
import { createLabState, type LabState } from './state/lab';
import { createNewsState, type NewsState } from './state/news';
import { createPortfolioState, type PortfolioState } from './state/portfolio';
import { createResearchState, type ResearchState } from './state/research';
import { createStrategiesState, type StrategiesState } from './state/strategies';

export interface ServiceState {
  brokers: BrokersState;
  strategies: StrategiesState;
  portfolio: PortfolioState;
  research: ResearchState;
  lab: LabState;
  news: NewsState;
  admin: AdminState;
}

export function createState(): ServiceState {
  return {
    brokers: createBrokersState(),
    strategies: createStrategiesState(),
    portfolio: createPortfolioState(),
    research: createResearchState(),
    lab: createLabState(),
    news: createNewsState(),
    admin: createAdminState(),
  };
}
