// The Sim Lab's routes: a made-up market traded by one of the strategy families. Operators only.
import * as v from 'valibot';
import { SimChart, SimChartRequest, SimRequest, SimRun } from '../../../contract';
import { simChart, simulate } from '../domain/sim';
import { DAILY_STRATEGIES } from '../domain/strategies';
import { HttpError } from '../errors';
import { limited, textOf, type Routes } from '../schema';

const whole = (min: number, max: number) => v.pipe(v.number(), v.integer(), v.minValue(min), v.maxValue(max));

const simLimits = {
  strategy: v.picklist(DAILY_STRATEGIES.map((r) => r.key)),
  seed: whole(1, 999999999),
  n_stocks: whole(4, 30),
  years: whole(2, 10),
  capital: v.pipe(v.number(), v.minValue(10000), v.maxValue(1e12)),
  risk_pct: v.picklist([0.5, 1, 1.5, 2, 3]),
};

const runBody = limited(SimRequest, simLimits);
const chartBody = limited(SimChartRequest, { ...simLimits, symbol: textOf(16) });

export const simRoutes: Routes = async (app) => {
  // Checked before the body: a person who is not an operator learns nothing about the inputs.
  const operator = { guard: 'operator' } as const;

  app.post('/api/v1/sim/run', { config: operator, schema: { body: runBody, response: { 200: SimRun } } }, async (request) =>
    simulate(request.body, app.service.now()),
  );

  app.post('/api/v1/sim/chart', { config: operator, schema: { body: chartBody, response: { 200: SimChart } } }, async (request) =>
    simChart(request.body, app.service.now()),
  );

  // Any other path of the Sim Lab is refused like the rest: operators only, then not found.
  app.all('/api/v1/sim/*', { config: operator, schema: { response: {} } }, async () => {
    throw new HttpError(404, 'Not Found');
  });
};
