import { useState, type FormEvent } from 'react';
import type { BrokerConnection, TradingAuthorization } from '../../contract';
import { ErrorBox } from '../core/NoticeBox';
import { authorizeTrading } from './api';
import { CAP_FIELDS, confirmPhrase, phraseMatches, type CapKey } from './brokers';
import { useDialogSubmit } from './useDialogSubmit';

export interface AuthorizeTradingDialogProps {
  conn: BrokerConnection;
  onClose: () => void;
  onDone: () => void;
}

/** Lets the bot trade on one connection within two caps, after the person types the phrase. */
export function AuthorizeTradingDialog({ conn, onClose, onDone }: AuthorizeTradingDialogProps) {
  const [caps, setCaps] = useState(
    () =>
      Object.fromEntries(
        CAP_FIELDS.map((f) => [f.key, String(conn.real_money ? f.initialReal : f.initialPractice)]),
      ) as Record<CapKey, string>,
  );
  const [typed, setTyped] = useState('');
  const { busy, error, submit } = useDialogSubmit(onDone);
  const phrase = confirmPhrase(conn.label);
  const matches = phraseMatches(typed, conn.label);

  function authorize(event: FormEvent): void {
    event.preventDefault();
    if (!matches) return;
    const request: TradingAuthorization = {
      max_order_value: Number(caps.max_order_value),
      daily_notional_cap: Number(caps.daily_notional_cap),
      // Exactly as the field holds it, surrounding blanks included: the service compares it itself.
      confirm: typed,
    };
    void submit(() => authorizeTrading(conn.id, request));
  }

  return (
    <div className="modal-bg" role="dialog" aria-modal="true" aria-label="Authorize the bot">
      <form className="card modal" onSubmit={authorize}>
        <h2>Let the bot trade on {conn.label}</h2>
        {conn.real_money ? (
          <div className="alert err">
            <b>This is a real-money account.</b> The bot can buy and sell with your real cash, and you can lose money.
            Automated strategies still have to pass a backtest, the risk engine and the kill switch, but none of that
            predicts the future.
          </div>
        ) : (
          <div className="alert info">This is a practice account: fake money only.</div>
        )}
        <div className="grid2">
          {CAP_FIELDS.map((field) => (
            <label key={field.key}>
              {field.label}
              <input
                type="number"
                required
                min={field.min}
                max={field.max}
                step={1}
                value={caps[field.key]}
                onChange={(e) => {
                  const value = e.target.value;
                  setCaps((current) => ({ ...current, [field.key]: value }));
                }}
              />
            </label>
          ))}
        </div>
        <label>
          <span>
            Type <b>{phrase}</b> to confirm
          </span>
          <input
            type="text"
            required
            autoComplete="off"
            spellCheck={false}
            autoCapitalize="off"
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
          />
        </label>
        <p className="fine">
          You can stop the bot instantly from this screen or with the kill switch. Open positions are never sold
          automatically.
        </p>
        <ErrorBox text={error} />
        <div className="row">
          <button type="submit" className="btn primary" disabled={busy || !matches}>
            {busy ? 'Authorizing...' : 'Authorize'}
          </button>
          <button type="button" className="btn ghost" onClick={onClose}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}
