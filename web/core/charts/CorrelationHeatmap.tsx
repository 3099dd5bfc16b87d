import { fmtNum } from '../format';
import { isNum } from './data';

export interface CorrelationHeatmapProps {
  symbols: string[];
  /** Row i, column j: the correlation of symbols i and j; null where the service has none. */
  matrix: (number | null)[][];
}

/** The fill of a correlation cell: good for zero and above, bad below, stronger with |r|. */
function heatColour(r: number): string {
  const share = Math.min(70, Math.round(Math.abs(r) * 70));
  return `color-mix(in srgb, var(${r >= 0 ? '--good' : '--bad'}) ${share}%, var(--panel2))`;
}

export function CorrelationHeatmap({ symbols: names, matrix: rows }: CorrelationHeatmapProps) {
  return (
    <div className="scroll">
      <table className="heat">
        <thead>
          <tr>
            <th />
            {names.map((s, j) => (
              <th key={j}>{s}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {names.map((s, i) => (
            <tr key={i}>
              <th>{s}</th>
              {names.map((_, j) => {
                const r = rows[i]?.[j];
                return (
                  <td key={j} style={isNum(r) ? { background: heatColour(r) } : undefined}>
                    {isNum(r) ? fmtNum(r, 2) : 'n/a'}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
