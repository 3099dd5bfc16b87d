import { Fragment, memo, useCallback, useState } from 'react';
import type { DecisionLogEntry } from '../../contract';
import { CoreLayersView } from './CoreLayersView';
import {
  actionChipClass,
  inputsLine,
  localTime,
  proposalText,
  reasoningOf,
  riskVerdict,
  shownEntries,
} from './decisions';

const COLUMNS = ['Time', 'Symbol', 'Action', 'Proposal', 'Risk engine', 'Order', 'Mode'] as const;

export interface DecisionLogTableProps {
  /** Null until the log has loaded. */
  list: DecisionLogEntry[] | null;
  /** The load's failure, as text; empty when none. */
  error: string;
}

/** The decision log's card: the filter, the table and one open detail row. */
export function DecisionLogTable({ list, error }: DecisionLogTableProps) {
  const [openId, setOpenId] = useState<DecisionLogEntry['id'] | null>(null);
  const [filtered, setFiltered] = useState(true);

  const shown = shownEntries(list, filtered);
  const toggle = useCallback((id: DecisionLogEntry['id']) => setOpenId((current) => (current === id ? null : id)), []);

  return (
    <div className="card stack sm">
      <div className="row between wrap">
        <h2>Decision log</h2>
        <label className="logfilter">
          <input type="checkbox" checked={filtered} onChange={(e) => setFiltered(e.target.checked)} />
          Only entries, exits and skips
        </label>
      </div>
      <p className="muted">
        Every evaluation the autonomous system makes is recorded: the inputs it saw, what the strategy proposed, what
        the risk engine decided, and the order that resulted.
      </p>
      {error && <div className="alert err">{error}</div>}
      {list && shown.length === 0 && (
        <div className="empty">No decisions yet. They appear once an active strategy has been evaluated on a trading day.</div>
      )}
      {shown.length > 0 && (
        <div className="scroll">
          <table className="dense">
            <thead>
              <tr>
                {COLUMNS.map((c) => (
                  <th key={c}>{c}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map((entry) => (
                <DecisionRows
                  key={entry.id}
                  entry={entry}
                  open={openId === entry.id}
                  toggle={toggle}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

interface DecisionRowsProps {
  entry: DecisionLogEntry;
  open: boolean;
  toggle: (id: DecisionLogEntry['id']) => void;
}

// Rows that did not change are not drawn again when the filter or the open row changes.
const DecisionRows = memo(function DecisionRows({ entry, open, toggle }: DecisionRowsProps) {
  const proposal = proposalText(entry.proposal);
  const risk = riskVerdict(entry.risk);
  const reasoning = open ? reasoningOf(entry) : null;
  return (
    <Fragment>
      <tr
        className="click"
        tabIndex={0}
        onClick={() => toggle(entry.id)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            toggle(entry.id);
          }
        }}
      >
        <td>{localTime(entry.ts)}</td>
        <td>
          <b>{entry.symbol}</b>
        </td>
        <td>
          <span className={actionChipClass(entry.action)}>{entry.action}</span>
        </td>
        <td>{proposal ?? <span className="muted">{entry.risk?.note ? entry.risk.note : 'none'}</span>}</td>
        <td>
          <span className={risk.cls}>{risk.text}</span>
        </td>
        <td>{entry.order_state ?? <span className="muted">none</span>}</td>
        <td>
          <span className="chip paper">{entry.mode}</span>
        </td>
      </tr>
      {open && (
        <tr>
          <td className="detail" colSpan={COLUMNS.length}>
            <div className="stack sm">
              {reasoning && <CoreLayersView core={reasoning} />}
              <div className="fine">{inputsLine(entry)}</div>
            </div>
          </td>
        </tr>
      )}
    </Fragment>
  );
});
