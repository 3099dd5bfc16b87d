import { toJsonSchema } from '@valibot/to-json-schema';
import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import * as records from './index';
import { blank, figure, figureOrNull, flag, listOf, mapOf, maybeFigure, maybeText, noneFigure } from './fields';

const SCHEMAS: [string, v.GenericSchema][] = Object.entries(records as Record<string, unknown>).flatMap(([name, value]) =>
  typeof value === 'object' && value !== null && '~standard' in value ? [[name, value as v.GenericSchema]] : [],
);

describe('the records as the pages read them', () => {
  it.each([
    ['a text left out', blank, undefined, ''],
    ['a text sent as null', blank, null, ''],
    ['a figure left out', figure, undefined, Number.NaN],
    ['a figure sent as null', figure, null, Number.NaN],
    ['a figure that may be null, left out', figureOrNull, undefined, null],
    ['an optional figure sent as null', maybeFigure, null, undefined],
    ['a figure that may be missing or null, sent as null', noneFigure, null, null],
    ['an optional text sent as null', maybeText, null, undefined],
    ['a flag left out', flag, undefined, false],
    ['a list left out', listOf(v.string()), undefined, []],
    ['a map sent as null', mapOf(v.number()), null, {}],
  ])('%s reads as the view draws it missing', (_case, schema, sent, read) => {
    expect(v.parse(v.object({ part: schema }), sent === undefined ? {} : { part: sent })).toEqual({ part: read });
  });

  // An empty body reaches a page as an empty object. Only an acknowledgement or a map may read it as
  // "nothing"; every other answer lacks what its view is about, and saying "none" would be false.
  const NOTHING_IS_AN_ANSWER = [
    'ValidationItem', 'DetailAnswer', 'GoogleSignInConfig', 'DevOutboxMail', 'ApprovalResult', 'RunOnceItem',
    'IndexQuote', 'IndexQuotes', 'Quote', 'Quotes', 'ScreenerPresets', 'ReasoningStep', 'PostureItem', 'SecurityEvent',
    'MarketHoliday', 'TelegramChat', 'Stance', 'PriceLevelStat', 'StrategySignal', 'Anomaly', 'Technicals',
    'ReturnDistribution', 'GarchModel', 'TradeThinking', 'EdgeVerdict', 'BenchmarkMetrics', 'BacktestMetrics', 'DateWindow',
    'ReturnPercentiles', 'MonteCarloSummary', 'DataQuality', 'NewsSummary', 'NewsOutlet', 'NewsFeedItem', 'IntelItem',
    'WorkerStatus', 'ProviderCalls', 'SourceHealth', 'SetupItem', 'EngineStrategy', 'ProviderStatus', 'HeldPosition',
    'ClosedTrade', 'ClosedPosition', 'ClosedStats', 'PortfolioRiskFigures', 'EquityStats', 'OverallResults',
    'StrategyResults', 'ProviderTrack', 'BacktestSummary', 'BacktestGate', 'CoreFactor', 'CoreReasoning', 'StrategyParam',
    'OverlayChartRow', 'AnalysisChartRow', 'SimChartRow', 'BacktestTrade', 'SimTrade', 'ReadinessCheck', 'StrategyKind',
    'DecisionInput', 'ErrorDetail',
  ];

  it.each(SCHEMAS.map(([name]) => name).filter((name) => !NOTHING_IS_AN_ANSWER.includes(name)))('%s cannot be read from an empty body', (name) => {
    const schema = SCHEMAS.find(([n]) => n === name)![1];
    expect(v.is(schema, {})).toBe(false);
  });
});

describe('the records as JSON Schema', () => {
  it.each(SCHEMAS)('%s converts as what the service may send', (_name, schema) => {
    expect(() => toJsonSchema(schema, { typeMode: 'input', errorMode: 'throw' })).not.toThrow();
  });

  it('keeps a figure optional and nullable on the wire, and a note-only correlation apart from a matrix', () => {
    const stats = toJsonSchema(records.EquityStats, { typeMode: 'input' });
    expect(stats).toMatchObject({ required: [], properties: { days: { anyOf: [{ type: 'number' }, { type: 'null' }] } } });
    const correlation = toJsonSchema(records.CorrelationResult, { typeMode: 'input' });
    expect(correlation).toMatchObject({ anyOf: [{ required: ['note'] }, { required: ['symbols', 'matrix'] }] });
  });

  it('cannot convert what the pages read: a missing figure becomes NaN by a transform', () => {
    expect(() => toJsonSchema(records.EquityStats, { typeMode: 'output', errorMode: 'throw' })).toThrow(/transform/);
  });
});
