// The stand-in's whole state: one slice per feature, each created fresh per server, so tests
// never share state. Slices hold plain JSON data only: the running service writes the slices a
// request changed to SQLite before it answers.
import { createAdminState, type AdminState } from './state/admin';
import { createBrokersState, type BrokersState } from './state/brokers';
import { createIdentityState, type IdentityState } from './state/identity';
import { createLabState, type LabState } from './state/lab';
import { createNewsState, type NewsState } from './state/news';
import { createPortfolioState, type PortfolioState } from './state/portfolio';
import { createResearchState, type ResearchState } from './state/research';
import { createSettingsState, type SettingsState } from './state/settings';
import { createStrategiesState, type StrategiesState } from './state/strategies';

export interface ServiceState {
  identity: IdentityState;
  settings: SettingsState;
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
    identity: createIdentityState(),
    settings: createSettingsState(),
    brokers: createBrokersState(),
    strategies: createStrategiesState(),
    portfolio: createPortfolioState(),
    research: createResearchState(),
    lab: createLabState(),
    news: createNewsState(),
    admin: createAdminState(),
  };
}

/** A record's own entry; never one inherited from Object.prototype ("constructor", "__proto__"). */
export function own<T>(record: Record<string, T>, key: string): T | undefined {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}
