import { useState } from 'react';
import { errorMessage } from '../core/api';
import { asSent } from '../core/format';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { haltTrading, loadAdminOverview, resumeTrading } from './api';
import { ageText, eventLine, securityCodeLabel, statusClass } from './format';
import { IntelSourcesPanel } from './IntelSourcesPanel';
import { NewsSourcesPanel } from './NewsSourcesPanel';
import { SetupChecklistPanel } from './SetupChecklistPanel';

export const OVERVIEW_POLL_MS = 15_000;

const CLOUDFLARE_LAYERS = [
  ['origin_lock', 'Origin lock'],
  ['trusted_ip', 'Visitor IP'],
  ['access', 'Access (Zero Trust)'],
  ['turnstile', 'Turnstile'],
] as const;

/** The operator's page: the service's health, the global trading halt and the setup panels. */
export function OperatorConsole() {
  // A poll sent before a halt must not bring the old state back once a newer overview is on screen;
  // a failed poll keeps the last overview.
  const loaded = useLoad(loadAdminOverview, { pollMs: OVERVIEW_POLL_MS });
  const overview = loaded.value;
  // A failed halt or resume stays on screen until the next one.
  const [haltError, setHaltError] = useState('');
  const [switching, setSwitching] = useState(false);

  async function switchHalt(action: () => Promise<void>): Promise<void> {
    setHaltError('');
    setSwitching(true);
    try {
      await action();
      await loaded.reload().catch(() => undefined);
    } catch (failure) {
      setHaltError(errorMessage(failure));
    } finally {
      setSwitching(false);
    }
  }

  if (!overview) {
    const { state } = loaded;
    return <div className="stack">{state.status === 'failed' ? <ErrorBox text={state.message} /> : <p className="muted">Loading...</p>}</div>;
  }

  const { trading, database, email } = overview;
  const halted = trading.global_halt;
  const providers = Object.entries(overview.providers.calls);

  return (
    <div className="stack">
      <ErrorBox text={haltError} />

      {overview.alerts.length === 0 ? (
        <div className="alert ok">All systems normal.</div>
      ) : (
        overview.alerts.map((alert, index) => (
          <div key={index} className="alert warn">
            {alert}
          </div>
        ))
      )}

      <section className={halted ? 'card danger' : 'card'} aria-label="Global trading halt">
        <div className="row between wrap">
          <div>
            <h2>Global trading halt: {halted ? 'ON' : 'off'}</h2>
            <p className="muted">
              Stops NEW buy orders for every user. Closing sells still work and nothing is liquidated. Resuming needs your
              password.
            </p>
          </div>
          {halted ? (
            <button type="button" className="btn primary" disabled={switching} onClick={() => void switchHalt(resumeTrading)}>
              Resume
            </button>
          ) : (
            <button type="button" className="btn danger" disabled={switching} onClick={() => void switchHalt(haltTrading)}>
              HALT trading
            </button>
          )}
        </div>
      </section>

      <div className="grid2">
        <section className="card stack sm">
          <h3>Core</h3>
          <div>
            Database:{' '}
            {database.ok ? (
              <b className="up">
                ok ({asSent(database.latency_ms)} ms, {database.dialect || 'n/a'})
              </b>
            ) : (
              <b className="down">DOWN</b>
            )}
          </div>
          {Object.entries(overview.workers).map(([name, worker]) => (
            <div key={name}>
              {name}: <b className={statusClass(worker.status)}>{worker.status}</b>
              {ageText(worker.age_s)}
            </div>
          ))}
          <div>
            Users/workspaces: {asSent(trading.tenants)} · active strategies: {asSent(trading.active_strategies)} · open orders:{' '}
            {asSent(trading.open_unreconciled_orders)}
          </div>
        </section>

        <section className="card stack sm">
          <h3>Providers</h3>
          {providers.length === 0 ? (
            <p className="muted">No calls yet.</p>
          ) : (
            providers.map(([name, provider]) => (
              <div key={name}>
                {name}: <b className={statusClass(provider.status)}>{provider.status}</b>{' '}
                <span className="muted">
                  {asSent(provider.ok)} ok / {asSent(provider.fail)} failed
                  {provider.avg_ms ? ` · ${provider.avg_ms} ms` : ''}
                </span>
              </div>
            ))
          )}
        </section>

        <section className="card stack sm">
          <h3>Email</h3>
          <div>
            Provider: <b>{email.provider}</b> · queue:{' '}
            <b className={email.queue_health === 'ok' ? 'up' : 'down'}>{email.queue_health}</b>
          </div>
          <div>
            Queued {asSent(email.queued)} · sent total {asSent(email.sent_total)} · sent 24h {asSent(email.sent_24h)} · failed{' '}
            {asSent(email.failed)}
          </div>
          <div className="fine">
            Delivered/bounced: {email.delivered_bounced}. Opens/clicks: {email.opens_clicks}.
          </div>
        </section>

        <section className="card stack sm">
          <h3>Security (24h)</h3>
          {Object.entries(overview.security_24h).map(([code, count]) => (
            <div key={code}>
              {securityCodeLabel(code)}: <b className={count !== 0 ? 'down' : 'muted'}>{count}</b>
            </div>
          ))}
        </section>
      </div>

      <SetupChecklistPanel />
      <IntelSourcesPanel />
      <NewsSourcesPanel />

      <section className="card stack sm">
        <h3>Cloudflare protection</h3>
        <div className="row wrap">
          {CLOUDFLARE_LAYERS.map(([key, label]) => {
            const on = overview.cloudflare[key];
            if (typeof on !== 'boolean') {
              return (
                <span key={key} className="chip">
                  {label}: n/a
                </span>
              );
            }
            return (
              <span key={key} className={on ? 'chip ok' : 'chip warnc'}>
                {label}: {on ? 'on' : 'off'}
              </span>
            );
          })}
        </div>
        <p className="fine">
          Optional layers in front of the wallet, brokers and admin. See docs/CLOUDFLARE.md. Not needed when running only
          on your own computer.
        </p>
      </section>

      <section className="card stack sm">
        <h3>Recent security events</h3>
        {overview.recent_security_events.length === 0 ? (
          <p className="muted">None.</p>
        ) : (
          overview.recent_security_events.map((event, index) => (
            <div key={index} className="muted">
              {eventLine(event)}
            </div>
          ))
        )}
      </section>
    </div>
  );
}
