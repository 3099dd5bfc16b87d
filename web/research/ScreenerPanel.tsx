import { useState, type KeyboardEvent } from 'react';
import type { ScreenerPresets } from '../../contract';
import { asSent, fmtNum } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { loadScreener, loadScreenerPresets } from './api';
import { codeInWords } from './newsFormat';

const FIRST_PRESET = 'momentum';
const NO_PRESETS: ScreenerPresets = {};

function returnClass(value: number): string {
  if (!Number.isFinite(value)) return '';
  return value >= 0 ? 'up' : 'down';
}

/** Preset buttons over a table of matching stocks; a row opens its stock. */
export function ScreenerPanel({ open }: { open: (symbol: string) => void }) {
  const presets = useLoad(loadScreenerPresets).value ?? NO_PRESETS;
  const [preset, setPreset] = useState(FIRST_PRESET);
  // Only the newest preset's answer is shown. A failure clears the rows, so the previous preset's
  // stocks never stand under the newly chosen button.
  const { state, busy } = useLoad(() => loadScreener(preset), { key: preset });
  const answer = state.status === 'read' ? state.value : null;
  const rows = answer?.results ?? null;
  const note = answer?.note ?? '';
  const error = state.status === 'failed' && !busy ? state.message : '';

  const description = Object.hasOwn(presets, preset) ? (presets[preset] ?? '') : '';
  const onRowKey = (event: KeyboardEvent, symbol: string) => {
    if (event.key === 'Enter') open(symbol);
  };

  return (
    <div className="stack sm">
      <div className="row wrap">
        {Object.entries(presets).map(([key, text]) => (
          <button
            key={key}
            type="button"
            className={key === preset ? 'btn sm primary' : 'btn sm'}
            title={text}
            aria-pressed={key === preset}
            onClick={() => setPreset(key)}
          >
            {codeInWords(key)}
          </button>
        ))}
      </div>
      <p className="muted">{description}</p>
      <ErrorBox text={error} />
      {(busy || rows !== null) && (
        <div className="card flat">
          {busy ? (
            <p className="muted">Screening 63 large caps...</p>
          ) : (
            <>
              <div className="scroll">
                <table>
                  <thead>
                    <tr>
                      <th scope="col">Symbol</th>
                      <th scope="col" className="num">Price</th>
                      <th scope="col" className="num">1m</th>
                      <th scope="col" className="num">6m</th>
                      <th scope="col" className="num">RSI</th>
                      <th scope="col" className="num">Volatility</th>
                      <th scope="col" className="num">vs 52w high</th>
                    </tr>
                  </thead>
                  <tbody>
                    {(rows ?? []).map((row, i) => (
                      <tr key={`${i}:${row.symbol}`} className="click" tabIndex={0} onClick={() => open(row.symbol)} onKeyDown={(e) => onRowKey(e, row.symbol)}>
                        <td>
                          <b>{row.symbol}</b>
                        </td>
                        <td className="num">{Number.isFinite(row.price) ? `$${fmtNum(row.price, 2)}` : 'n/a'}</td>
                        <td className={`num ${returnClass(row.return_1m_pct)}`.trim()}>{asSent(row.return_1m_pct, '%')}</td>
                        <td className={`num ${returnClass(row.return_6m_pct)}`.trim()}>{asSent(row.return_6m_pct, '%')}</td>
                        <td className="num">{asSent(row.rsi14)}</td>
                        <td className="num">{asSent(row.volatility_ann_pct, '%')}</td>
                        <td className="num">{asSent(row.dist_52w_high_pct, '%')}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
              {rows?.length === 0 && <p className="muted">Nothing matches right now.</p>}
            </>
          )}
        </div>
      )}
      {note && <p className="fine">{note}</p>}
    </div>
  );
}
