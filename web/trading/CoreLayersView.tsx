import type { CoreReasoning } from '../../contract';
import { asSent, fmtNum, signClass } from '../core/format';

const RISK_ENGINE_DETAIL =
  'independent: checks size, exposure, concentration, volatility and loss limits at order time, and can reject';

/** Where a factor's filled segment sits on its track, in percent of the track's width. */
export function factorSegment(value: number | null): { left: number; width: number; colour: string } {
  const v = value ?? 0;
  // A value outside -1..1 still fills at most its half of the track.
  const width = Math.min(Math.abs(v), 1) * 50;
  return v >= 0 ? { left: 50, width, colour: 'var(--good)' } : { left: 50 - width, width, colour: 'var(--bad)' };
}

/** A layered decision: numbered pass/fail layers, the risk engine's closing row, one bar per factor. */
export function CoreLayersView({ core }: { core: CoreReasoning }) {
  return (
    <div className="stack sm">
      <div className="layers">
        {core.layers.map((layer, i) => (
          <div key={layer.layer} className={layer.passed ? 'layer pass' : 'layer'}>
            <span className="ic">{layer.passed ? '✓' : '×'}</span>
            <b>
              {i + 1}. {layer.layer}
            </b>
            <span className="d">{layer.detail}</span>
          </div>
        ))}
        <div className="layer pass">
          <span className="ic">✓</span>
          <b>{core.layers.length + 1}. Risk engine</b>
          <span className="d">{RISK_ENGINE_DETAIL}</span>
        </div>
      </div>
      <div className="stack sm">
        {Object.entries(core.factors).map(([name, factor]) => {
          const segment = factorSegment(factor.value);
          const shown = factor.value ?? 0;
          return (
            <div key={name} className="factor">
              <span>
                {name} <span className="fine">×{asSent(factor.weight)}</span>
              </span>
              <div className="fbar">
                <i style={{ left: `${segment.left}%`, width: `${segment.width}%`, background: segment.colour }} />
              </div>
              <b className={signClass(shown)}>
                {factor.value === null ? 'n/a' : fmtNum(factor.value, 2)}
              </b>
            </div>
          );
        })}
      </div>
    </div>
  );
}
