import { useState, type FormEvent } from 'react';
import type { BrokerCatalogEntry, ConnectBrokerRequest } from '../../contract';
import { ErrorBox } from '../core/NoticeBox';
import { connectBroker } from './api';
import { accountTypeLabel, credentialFieldsOf, initialProvider, isLiveProvider } from './brokers';
import { useDialogSubmit } from './useDialogSubmit';

export interface ConnectBrokerDialogProps {
  item: BrokerCatalogEntry;
  /** Real-money account types the bot may trade on can be connected on this server. */
  live: boolean;
  onClose: () => void;
  onDone: () => void;
}

/** Connects one broker of the catalogue. The typed keys live only in this dialog and go with it. */
export function ConnectBrokerDialog({ item, live, onClose, onDone }: ConnectBrokerDialogProps) {
  const fields = credentialFieldsOf(item.id);
  const [provider, setProvider] = useState(() => initialProvider(item.providers, live));
  const [label, setLabel] = useState(`My ${item.name} account`);
  const [credentials, setCredentials] = useState<Record<string, string>>(() =>
    Object.fromEntries(fields.map((f) => [f.key, ''])),
  );
  const { busy, error, submit } = useDialogSubmit(onDone);

  function connect(event: FormEvent): void {
    event.preventDefault();
    const request: ConnectBrokerRequest = { provider, label, credentials };
    void submit(() => connectBroker(request));
  }

  return (
    <div className="modal-bg" role="dialog" aria-modal="true" aria-label={`Connect ${item.name}`}>
      <form className="card modal" onSubmit={connect}>
        <h2>Connect {item.name}</h2>
        <label>
          Account type
          <select required value={provider} onChange={(e) => setProvider(e.target.value)}>
            {(item.providers ?? []).map((p) => {
              const off = !live && isLiveProvider(p);
              return (
                <option key={p} value={p} disabled={off}>
                  {accountTypeLabel(p)}
                  {off ? ' (switched off on this server)' : ''}
                </option>
              );
            })}
          </select>
        </label>
        {isLiveProvider(provider) && (
          <div className="alert warn">
            Real money. The bot can lose it. You will still have to authorize the bot separately, with spending caps,
            after connecting.
          </div>
        )}
        <label>
          Label
          <input type="text" required maxLength={100} value={label} onChange={(e) => setLabel(e.target.value)} />
        </label>
        {fields.map((field) => (
          <label key={field.key}>
            {field.label}
            <input
              type={field.secret ? 'password' : 'text'}
              required
              autoComplete="off"
              spellCheck={false}
              autoCapitalize="off"
              value={credentials[field.key] ?? ''}
              onChange={(e) => {
                const value = e.target.value;
                setCredentials((current) => ({ ...current, [field.key]: value }));
              }}
            />
          </label>
        ))}
        <p className="fine">
          Create keys inside your broker with the fewest permissions that work. They are encrypted here and never shown
          again. You will be asked for your password.
        </p>
        <ErrorBox text={error} />
        <div className="row">
          <button type="submit" className="btn primary" disabled={busy}>
            {busy ? 'Connecting...' : 'Connect'}
          </button>
          <button type="button" className="btn ghost" onClick={onClose}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}
