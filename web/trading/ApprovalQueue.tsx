import { useRef, useState } from 'react';
import type { TradeApproval } from '../../contract';
import { errorMessage } from '../core/api';
import type { Notice } from '../core/notice';
import { ErrorBox, NoticeBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { approveTrade, loadApprovals, rejectTrade } from './api';
import { decisionMessage, isBuy, tradeDetails, tradeHeadline, tradePrice } from './approvals';

export const APPROVALS_POLL_MS = 30_000;

export interface ApprovalQueueProps {
  /** Home's form: takes no room at all while nothing is waiting. */
  compact?: boolean;
}

type TradeId = TradeApproval['id'];

/** The trades the bot proposes, polled every 30 s, each approved or skipped by the person. */
export function ApprovalQueue({ compact = false }: ApprovalQueueProps) {
  // An older poll arriving late must not bring back a decided trade; a failed load leaves the list unknown.
  const queue = useLoad(loadApprovals, { pollMs: APPROVALS_POLL_MS });
  const [notice, setNotice] = useState<Notice | null>(null);
  const [openId, setOpenId] = useState<TradeId | null>(null);
  const [deciding, setDeciding] = useState<readonly TradeId[]>([]);
  // Decisions about real money: the ref refuses a second click before the disabled button is drawn.
  const inFlight = useRef(new Set<TradeId>());

  async function decide(trade: TradeApproval, decision: 'approve' | 'reject'): Promise<void> {
    if (inFlight.current.has(trade.id)) return;
    inFlight.current.add(trade.id);
    setDeciding([...inFlight.current]);
    setNotice(null);
    let outcome: Notice;
    try {
      let result: string | undefined;
      if (decision === 'approve') result = (await approveTrade(trade.id)).result;
      else await rejectTrade(trade.id);
      outcome = { kind: 'ok', text: decisionMessage(decision, trade, result) };
    } catch (error) {
      outcome = { kind: 'err', text: errorMessage(error) };
    }
    inFlight.current.delete(trade.id);
    setDeciding([...inFlight.current]);
    setNotice(outcome);
    queue.reload().catch(() => undefined);
  }

  const { state } = queue;
  // Home's form stays quiet about a failed load, as the rest of Home does.
  if (compact && (state.status !== 'read' || state.value.length === 0)) return null;
  if (state.status === 'waiting') return null;
  if (state.status === 'failed') {
    return (
      <div className="card stack sm approvals">
        <h2>Waiting for your OK</h2>
        <NoticeBox notice={notice} />
        <ErrorBox text={state.message} />
      </div>
    );
  }
  const list = state.value;

  return (
    <div className="card stack sm approvals">
      <div className="row between wrap">
        <h2>
          Waiting for your OK {list.length > 0 && <span className="chip warnc">{list.length}</span>}
        </h2>
        <span className="fine">
          The bot never trades these on its own. Stop losses and profit targets on trades you approved still run
          automatically.
        </span>
      </div>
      <NoticeBox notice={notice} />
      {list.length === 0 ? (
        <p className="muted">Nothing waiting. When a strategy that asks first finds a trade, it shows up here.</p>
      ) : (
        list.map((trade) => {
          const open = openId === trade.id;
          const busy = deciding.includes(trade.id);
          const steps = trade.reasoning?.steps ?? null;
          return (
            <div key={String(trade.id)} className="appr" role="group" aria-label={tradeHeadline(trade)}>
              <div className="row between wrap">
                <div className="grow">
                  <div>
                    <b className={isBuy(trade) ? 'up' : 'down'}>{tradeHeadline(trade)}</b>
                    {tradePrice(trade) && <span className="muted">{tradePrice(trade)}</span>}
                  </div>
                  <div className="fine">{tradeDetails(trade)}</div>
                </div>
                <div className="row appr-actions">
                  {steps && (
                    <button
                      type="button"
                      className="btn sm ghost"
                      aria-expanded={open}
                      onClick={() => setOpenId(open ? null : trade.id)}
                    >
                      {open ? 'Hide why' : 'Why?'}
                    </button>
                  )}
                  <button type="button" className="btn sm" disabled={busy} onClick={() => void decide(trade, 'reject')}>
                    No
                  </button>
                  <button
                    type="button"
                    className="btn sm primary"
                    disabled={busy}
                    onClick={() => void decide(trade, 'approve')}
                  >
                    Approve
                  </button>
                </div>
              </div>
              {open && steps && (
                <ol className="steps">
                  {steps.map((step, i) => (
                    <li key={i}>
                      <b>{step.title}.</b> {step.text}
                    </li>
                  ))}
                </ol>
              )}
            </div>
          );
        })
      )}
    </div>
  );
}
