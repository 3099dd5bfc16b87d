import { Fragment, useEffect, useState } from 'react';
import type { DecisionLogEntry } from '../../contract';
import { errorMessage } from '../core/api';
import { loadDecisionLog } from './api';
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

/** The last 300 evaluations of the user's strategies, each with what it saw and decided. */
export function DecisionLogView() {
  const [list, setList] = useState<DecisionLogEntry[] | null>(null);
  const [openId, setOpenId] = useState<DecisionLogEntry['id'] | null>(null);
  const [filtered, setFiltered] = useState(true);
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    loadDecisionLog().then(
      (answer) => {
        if (alive) setList(Array.isArray(answer) ? answer : []);
      },
      (e: unknown) => {
        if (alive) setError(errorMessage(e));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  const shown = shownEntries(list, filtered);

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
                  toggle={() => setOpenId((current) => (current === entry.id ? null : entry.id))}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

function DecisionRows({ entry, open, toggle }: { entry: DecisionLogEntry; open: boolean; toggle: () => void }) {
  const proposal = proposalText(entry.proposal);
  const risk = riskVerdict(entry.risk);
  const reasoning = open ? reasoningOf(entry) : null;
  return (
    <Fragment>
      <tr
        className="click"
        tabIndex={0}
        aria-expanded={open}
        onClick={toggle}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            toggle();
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
}
