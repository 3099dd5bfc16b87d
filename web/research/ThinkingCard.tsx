import type { TradeThinking } from '../../contract';
import { asSent, fmtPct, fmtSignedPct, signClass } from '../core/format';
import { KpiTile } from '../core/KpiTile';

const VERDICTS: Record<string, { word: string; chip: string }> = {
  buy: { word: 'Buy', chip: 'chip ok' },
  wait: { word: 'Wait', chip: 'chip warnc' },
  avoid: { word: 'Avoid', chip: 'chip live' },
};

/** The bot's reasoning about a trade in this stock now. */
export function ThinkingCard({ t }: { t: TradeThinking }) {
  const verdict = Object.hasOwn(VERDICTS, t.verdict) ? VERDICTS[t.verdict] : undefined;
  const [low, high] = t.p_win_range;
  return (
    <section className="card stack sm think">
      <div className="row between wrap">
        <h2>How the bot thinks about this</h2>
        <span className={verdict?.chip ?? 'chip warnc'}>
          {verdict?.word ?? t.verdict} · {t.confidence} confidence
        </span>
      </div>
      <div className="kpis">
        <KpiTile
          label="Chance of a win"
          value={fmtPct(t.p_win, 0)}
          sub={`range ${fmtPct(low, 0)}-${fmtPct(high, 0)}; normal ${fmtPct(t.base_win_rate, 0)}`}
        />
        <KpiTile
          label="Expected value per trade"
          value={fmtSignedPct(t.expected_value, 2)}
          cls={signClass(t.expected_value)}
          sub={`pessimistic ${fmtSignedPct(t.expected_value_pessimistic, 2)}`}
        />
        <KpiTile label="Past setups" value={asSent(t.setups)} sub={`${asSent(t.setup_wins)} wins, ${asSent(t.horizon_bars)}-day horizon`} />
        <KpiTile label="Bet size (quarter Kelly)" value={fmtPct(t.suggested_max_position, 0)} sub="most to put in this stock" />
      </div>
      <ol className="steps">
        {t.steps.map((step, i) => (
          <li key={i}>
            <b>{step.title}.</b> {step.text}
          </li>
        ))}
      </ol>
      {t.math_disagrees_with_signal === true && (
        <div className="alert warn">
          The signal says buy, but the payoff math does not. Treat this one with extra caution.
        </div>
      )}
      <p className="fine">
        Worked out from price history with fixed formulas (base rate, Bayes&apos; rule, expected value, Kelly), not by
        an AI model. Probabilities describe the past, not a promise.
      </p>
    </section>
  );
}
