import type { ReactNode } from 'react';
import { useRowWindow } from './useRowWindow';

export interface WindowedTableProps {
  /** Highest the box grows before it scrolls, in pixels. */
  maxHeight: number;
  columns: number;
  head: ReactNode;
  count: number;
  /** The row at a position, keyed by the caller. */
  row: (index: number) => ReactNode;
  label: string;
}

/**
 * A dense table in a box that scrolls vertically and draws only the rows near the visible ones;
 * spacer rows keep the scroll bar true to the whole table.
 */
export function WindowedTable({ maxHeight, columns, head, count, row, label }: WindowedTableProps) {
  const w = useRowWindow(count, maxHeight);
  const drawn: ReactNode[] = [];
  for (let i = w.first; i < w.last; i++) drawn.push(row(i));
  return (
    <div className="scroll rows-window" style={{ maxHeight }} onScroll={w.onScroll} role="region" aria-label={label} tabIndex={0}>
      <table className="dense">
        <thead>{head}</thead>
        <tbody>
          {w.before > 0 && (
            <tr className="spacer" aria-hidden="true">
              <td colSpan={columns} style={{ height: w.before }} />
            </tr>
          )}
          {drawn}
          {w.after > 0 && (
            <tr className="spacer" aria-hidden="true">
              <td colSpan={columns} style={{ height: w.after }} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
