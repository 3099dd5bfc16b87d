// Service records as page tests start from; a test changes only what it is about.
import type {
  AdminOverview,
  AnalysisChartRow,
  BrokerConnection,
  CoreReasoning,
  Me,
  PerformanceReport,
  RiskLimits,
  StockAnalysisReport,
  TradeThinking,
} from '../../contract';

/** A practice broker connection, not yet allowed to trade. */
export function brokerConnection(changes: Partial<BrokerConnection> = {}): BrokerConnection {
  return {
    id: 'c1',
    label: 'My Alpaca',
    provider: 'alpaca_paper',
    status: 'active',
    real_money: false,
    can_trade: true,
    trade_enabled: false,
    trading_pending: false,
    trading_active_from: null,
    hint: '…ABCD',
    max_order_value: null,
    daily_notional_cap: null,
    ...changes,
  };
}

/** A practice connection the bot may trade on, within caps; named after its id. */
export function tradableConnection(id: string, changes: Partial<BrokerConnection> = {}): BrokerConnection {
  return brokerConnection({
    id,
    label: `Account ${id}`,
    trade_enabled: true,
    hint: '…1234',
    max_order_value: 1000,
    daily_notional_cap: 5000,
    ...changes,
  });
}

/** A signed-in person in paper mode, without operator rights, Google-only sign-in or two-factor. */
export function signedInMe(changes: Partial<Me> = {}): Me {
  return {
    email: 'ana@example.com',
    is_admin: false,
    google_only: false,
    paper_mode: true,
    mfa_enabled: false,
    live_brokers: false,
    ...changes,
  };
}

/** Stored limits with no symbol list and the kill switch off. */
export function storedRiskLimits(changes: Partial<RiskLimits> = {}): RiskLimits {
  return {
    max_order_value: 25000,
    max_daily_loss_pct: 3,
    max_exposure_pct: 80,
    max_open_positions: 10,
    max_strategy_allocation_pct: 25,
    window_start: '09:45',
    window_end: '15:45',
    approved_symbols: null,
    pdt_guard: false,
    kill_switch: false,
    ...changes,
  };
}

/** A daily bar with every indicator set; a test nulls what it is about. */
export function chartRow(t: string, close: number, changes: Partial<AnalysisChartRow> = {}): AnalysisChartRow {
  return {
    t,
    o: close - 1,
    h: close + 1,
    l: close - 2,
    c: close,
    v: 1_000_000,
    sma20: close - 0.5,
    sma50: close - 1,
    sma200: close - 2,
    bbu: close + 3,
    bbl: close - 3,
    rsi: 55,
    macd: 0.4,
    macds: 0.3,
    ...changes,
  };
}

/** A layered decision with one failed layer, so no entry. */
export function coreReasoning(changes: Partial<CoreReasoning> = {}): CoreReasoning {
  return {
    layers: [
      { layer: 'Trend', passed: true, detail: 'close above the 200-day average' },
      { layer: 'Statistics', passed: false, detail: 't = 0.40' },
    ],
    factors: { momentum: { value: 0.4, weight: 0.3 }, value: { value: -0.2, weight: 0.15 } },
    entry: false,
    exit: false,
    ...changes,
  };
}

export function tradeThinking(changes: Partial<TradeThinking> = {}): TradeThinking {
  return {
    verdict: 'wait',
    confidence: 'medium',
    p_win: 0.55,
    p_win_range: [0.45, 0.65],
    base_win_rate: 0.52,
    expected_value: 0.0123,
    expected_value_pessimistic: -0.004,
    setups: 31,
    setup_wins: 17,
    horizon_bars: 10,
    suggested_max_position: 0.06,
    steps: [
      { title: 'The setup', text: 'Close above the 50-day average.' },
      { title: 'Base rate', text: 'Higher 52% of the time.' },
    ],
    ...changes,
  };
}

/** A full analysis of MSFT over three bars, with every optional part present. */
export function stockAnalysis(changes: Partial<StockAnalysisReport> = {}): StockAnalysisReport {
  return {
    ok: true,
    symbol: 'MSFT',
    bars: 1260,
    as_of: '2026-03-04',
    data_quality: { warnings: [] },
    technicals: {
      close: 412.3,
      atr14: 6.512,
      atr_pct: 1.58,
      rsi14: 57.34,
      rsi_zone: 'neutral',
      sma20: 405.1,
      sma50: 398.25,
      sma200: 380,
      ema12: 408.4,
      ema26: 401.9,
      macd: 1.2345,
      macd_signal: 0.9876,
      macd_hist: 0.2469,
      bb_upper: 420.5,
      bb_lower: 389.7,
      bb_pct_b: 0.734,
      bb_width: 0.0761,
      vwap20: 404.44,
      mfi14: 61.25,
      momentum_20d: 0.0345,
      momentum_63d: -0.0123,
    },
    stance: { label: 'bullish', evidence: ['Close is above the 200-day average.'], disclaimer: 'Not advice.' },
    regime: { label: 'trending up', vol_percentile: 41.6 },
    trend: { drift_annual: 0.234, t_stat: 2.345, p_value: 0.0191 },
    volatility: { realized_21d: 0.2234, realized_63d: 0.251, ewma: 0.2399, parkinson_21d: 0.21, percentile_1y: 38.4 },
    probability: { p_up: 0.5612, ci95: [0.4521, 0.6034], caveat: 'The past, not the future.' },
    chart: [chartRow('2026-03-02', 405), chartRow('2026-03-03', 409), chartRow('2026-03-04', 412.3)],
    support_resistance: {
      support: [{ price: 400, touches: 3, distance_pct: -2.98 }],
      resistance: [{ price: 420, touches: 2, distance_pct: 1.87 }],
      method: 'Swing highs and lows',
    },
    thinking: tradeThinking(),
    core: coreReasoning(),
    strategies: [{ key: 'morlesk_core', title: 'Morlesk Core', state: null, entry_today: false, exit_today: false, stop_if_entered: 399.27 }],
    anomalies: { items: [], method: 'Robust z-scores' },
    distribution: {
      histogram: { counts: [1, 4, 2], edges: [-0.02, -0.005, 0.005, 0.02] },
      mean_annual: 0.12,
      vol_annual: 0.25,
      skew: -0.1,
      excess_kurtosis: 1.2,
      var95_daily: -0.0231,
      cvar95_daily: -0.0312,
      worst_day: -0.061,
      best_day: 0.054,
      normal_at_5pct: false,
      note: '756 daily returns',
    },
    garch: { ok: true, forecast_vol_annual: 0.241, persistence: 0.9712, half_life_days: 23.7, long_run_vol_annual: 0.26, note: 'fitted' },
    hurst: 0.5123,
    autocorrelation: { lag1: -0.0234, ljung_box_p: 0.4567 },
    beta: { beta: 1.123, correlation: 0.654 },
    probability_in_regime: { p_up: 0.58, conditioned_on: 'low volatility', note: '300 days' },
    ...changes,
  };
}

/** A measured record of four daily snapshots, one strategy and a few decisions. */
export function performanceReport(changes: Partial<PerformanceReport> = {}): PerformanceReport {
  return {
    equity_curve: [
      { day: '2026-03-02', equity: 100000 },
      { day: '2026-03-03', equity: 101200 },
      { day: '2026-03-04', equity: 99800 },
      { day: '2026-03-05', equity: 102500 },
    ],
    equity_stats: { days: 4, total_return: 0.025, max_drawdown: -0.0138, sharpe: 1.8, note: null },
    overall: { trades: 3, realized_pnl: 1840.5, win_rate: 0.6667, profit_factor: 2.4, t_stat: 1.1 },
    by_strategy: [
      {
        strategy_id: 's1',
        name: 'Core on megacaps',
        kind: 'morlesk_core',
        status: 'active',
        trades: 3,
        realized_pnl: 1840.5,
        win_rate: 0.6667,
        profit_factor: 2.4,
        avg_return: 0.0123,
        t_stat: 1.1,
      },
    ],
    decisions_30d: { none: 40, enter: 3, exit: 3 },
    risk_rejections: { max_open_positions: 1 },
    note: 'Figures come from fills on the practice account.',
    ...changes,
  };
}

/** An operator overview of a healthy service. */
export function adminOverview(changes: Partial<AdminOverview> = {}): AdminOverview {
  return {
    alerts: [],
    trading: { global_halt: false, tenants: 4, active_strategies: 2, open_unreconciled_orders: 1 },
    database: { ok: true, latency_ms: 3, dialect: 'sqlite' },
    workers: {},
    providers: { calls: {} },
    email: {
      provider: 'smtp',
      queue_health: 'ok',
      queued: 0,
      sent_total: 12,
      sent_24h: 3,
      failed: 0,
      delivered_bounced: 'n/a',
      opens_clicks: 7,
    },
    security_24h: {},
    cloudflare: { origin_lock: true, trusted_ip: false, access: false, turnstile: true },
    recent_security_events: [],
    ...changes,
  };
}
