import type { ReactNode } from 'react';

export interface KpiTileProps {
  label: string;
  value: ReactNode;
  /** Left out: no sub-line at all; given (even null): an empty third line keeps tiles level. */
  sub?: ReactNode;
  cls?: string;
}

/** One headline figure. Place tiles inside a `kpis` grid. */
export function KpiTile({ label, value, sub, cls = '' }: KpiTileProps) {
  return (
    <div className="kpi">
      {/* The sheet cuts long labels to one line, so the full text stays reachable as a tooltip. */}
      <div className="l" title={label}>
        {label}
      </div>
      <div className={cls ? `v ${cls}` : 'v'}>{value}</div>
      {sub !== undefined && <div className="s">{sub}</div>}
    </div>
  );
}
