import { useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import type { RiskLimits } from '../../contract';
import { useLoad } from '../core/useLoad';
import type { Notice } from '../core/notice';
import { engageKillSwitch, loadRiskLimits, releaseKillSwitch, saveRiskLimits } from './api';
import { EMPTY_RISK_FORM, formFromLimits, limitsFromForm, type RiskForm } from './riskForm';
import { NoticeBox } from '../core/NoticeBox';

type NumberField =
  | 'max_order_value'
  | 'max_daily_loss_pct'
  | 'max_exposure_pct'
  | 'max_open_positions'
  | 'max_strategy_allocation_pct';

const NUMBER_FIELDS: readonly (readonly [NumberField, string])[] = [
  ['max_order_value', 'Max order value ($)'],
  ['max_daily_loss_pct', 'Stop new buys after daily loss (%)'],
  ['max_exposure_pct', 'Max total exposure (% of equity)'],
  ['max_open_positions', 'Max open positions'],
  ['max_strategy_allocation_pct', 'Max per-strategy allocation (%)'],
];

export function RiskLimitsPanel() {
  const [form, setForm] = useState<RiskForm>(EMPTY_RISK_FORM);
  const [notice, setNotice] = useState<Notice | null>(null);
  // Saves and kill-switch calls answer with the stored limits and may overlap (one can sit in the
  // identity check while another goes through): an answer older than the one on screen is dropped,
  // so a late reply can never bring back a kill-switch state that a newer action already replaced.
  const limits = useLoad(loadRiskLimits, {
    onRead: (answer) => setForm(formFromLimits(answer)),
    onFailure: (e) => setNotice({ kind: 'err', text: errorMessage(e) }),
  });
  const record = limits.value;

  async function save(event: FormEvent): Promise<void> {
    event.preventDefault();
    // Without the stored limits the form holds blanks and defaults, which must not replace them.
    if (!record) return;
    setNotice(null);
    try {
      await limits.send(() => saveRiskLimits(limitsFromForm(form, record)));
      setNotice({ kind: 'ok', text: 'Risk limits saved.' });
    } catch (e) {
      setNotice({ kind: 'err', text: errorMessage(e) });
    }
  }

  async function killSwitch(call: () => Promise<RiskLimits>): Promise<void> {
    setNotice(null);
    try {
      await limits.send(call);
    } catch (e) {
      setNotice({ kind: 'err', text: errorMessage(e) });
    }
  }

  function edit(field: keyof RiskForm, value: string): void {
    setForm((current) => ({ ...current, [field]: value }));
  }

  const on = record?.kill_switch === true;

  return (
    <div className="stack">
      <NoticeBox notice={notice} />

      {record && (
        <section className={on ? 'card danger' : 'card'} aria-label="Kill switch">
          <div className="row between">
            <div>
              <h2>Kill switch: {on ? 'ON' : 'off'}</h2>
              <p className="muted">
                Stops all new buy orders (manual and automated) immediately. It never sells your positions. Turning it
                back off needs your password.
              </p>
            </div>
            {on ? (
              <button type="button" className="btn primary" onClick={() => void killSwitch(releaseKillSwitch)}>
                Release
              </button>
            ) : (
              <button type="button" className="btn danger" onClick={() => void killSwitch(engageKillSwitch)}>
                STOP new orders
              </button>
            )}
          </div>
        </section>
      )}

      <form className="card stack sm" onSubmit={(e) => void save(e)}>
        <h2>Risk limits</h2>
        <p className="muted">
          Enforced on the server by an independent risk engine. Neither strategies nor the AI can change them, and
          saving needs your password.
        </p>
        <div className="grid2">
          {NUMBER_FIELDS.map(([field, label]) => (
            <label key={field}>
              {label}
              <input
                type="number"
                step="any"
                required
                value={form[field]}
                onChange={(e) => edit(field, e.target.value)}
              />
            </label>
          ))}
          <label>
            Trading window start (NY)
            <input type="time" required value={form.window_start} onChange={(e) => edit('window_start', e.target.value)} />
          </label>
          <label>
            Trading window end (NY)
            <input type="time" required value={form.window_end} onChange={(e) => edit('window_end', e.target.value)} />
          </label>
          <label>
            Approved symbols (blank = any stock)
            <input
              type="text"
              value={form.approved_symbols}
              onChange={(e) => edit('approved_symbols', e.target.value)}
            />
          </label>
        </div>
        <div>
          <button type="submit" className="btn primary" disabled={!record}>
            Save limits
          </button>
        </div>
      </form>
    </div>
  );
}
