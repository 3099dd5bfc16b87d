import { memo } from 'react';
import type { CorrelationResult } from '../../contract';
import { CorrelationHeatmap } from '../core/charts';
import { asSent, fmtNum } from '../core/format';

/** How alike the symbols' daily returns are, as a heat map. */
export const CorrelationView = memo(function CorrelationView({ corr }: { corr: CorrelationResult }) {
  return (
    <section className="card stack sm">
      <h3>Correlation of daily returns</h3>
      {typeof corr.note === 'string' ? (
        <p className="muted">{corr.note}</p>
      ) : (
        <>
          <CorrelationHeatmap symbols={corr.symbols} matrix={corr.matrix} />
          <p className="muted">
            {`Average pairwise correlation ${fmtNum(corr.mean_pairwise, 2)} over ${asSent(corr.n)} common days. Highly correlated holdings behave like one position: diversification is lower than the position count suggests.`}
          </p>
          <p className="fine">{corr.method}</p>
        </>
      )}
    </section>
  );
});
