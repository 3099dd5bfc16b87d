import type { ReadinessReport } from '../../contract';
import { asSent } from '../core/format';

const GROUPS: readonly (readonly [string, string])[] = [
  ['out_of_sample', 'Out-of-sample backtest'],
  ['paper', 'Practice track record'],
  ['operations', 'Operations'],
];

/** A strategy's readiness for real money: the verdict, then its checks by group. */
export function ReadinessChecklist({ r }: { r: ReadinessReport }) {
  return (
    <div className="stack sm">
      <div className={r.ready ? 'alert ok' : 'alert warn'}>
        <b>{r.ready ? 'READY' : 'NOT READY for real money'}</b>
        {` · ${asSent(r.passed)}/${asSent(r.total)} checks passed. `}
        {r.summary}
        {!r.ready && r.earliest_paper_completion && (
          <>
            {' Earliest date the practice period can complete: '}
            <b>{r.earliest_paper_completion}</b>.
          </>
        )}
      </div>
      {GROUPS.map(([group, heading]) => (
        <div key={group} className="stack sm">
          <h4>{heading}</h4>
          <div className="checks">
            {r.checks
              .filter((c) => c.group === group)
              .map((c) => (
                <div key={c.id} className={c.passed ? 'pitem ok' : 'pitem bad'}>
                  <span className="pic2">{c.passed ? '✓' : '×'}</span>
                  <div>
                    <div>{c.title}</div>
                    <div className="fine">{c.detail}</div>
                  </div>
                </div>
              ))}
          </div>
        </div>
      ))}
    </div>
  );
}
