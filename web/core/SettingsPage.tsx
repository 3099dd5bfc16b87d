// Settings composes panels of two features, so it sits with the frame that composes pages:
// the features never import it.
import { useState } from 'react';
import type { Me } from '../../contract';
import { RiskLimitsPanel } from '../trading/RiskLimitsPanel';
import { TelegramApprovalsPanel } from '../trading/TelegramApprovalsPanel';
import { SecurityCentre } from '../identity/SecurityCentre';
import { Tabs, type TabItem } from './Tabs';

type SettingsTab = 'risk' | 'telegram' | 'security' | 'account';

const TABS: readonly TabItem<SettingsTab>[] = [
  { key: 'risk', label: 'Risk limits and kill switch' },
  { key: 'telegram', label: 'Telegram approvals' },
  { key: 'security', label: 'Security' },
  { key: 'account', label: 'Account' },
];

export function SettingsPage({ me, reload }: { me: Me; reload: () => void | Promise<void> }) {
  const [tab, setTab] = useState<SettingsTab>('risk');

  return (
    <div className="stack">
      <Tabs tabs={TABS} current={tab} onSelect={setTab} />

      {tab === 'risk' && (
        <>
          <div className="alert info">
            These limits are enforced by an independent risk engine on the server. Strategies can only propose orders;
            the risk engine approves or rejects each one, and no strategy can change these settings.
          </div>
          <RiskLimitsPanel />
        </>
      )}
      {tab === 'telegram' && <TelegramApprovalsPanel />}
      {tab === 'security' && <SecurityCentre me={me} reload={reload} />}
      {tab === 'account' && <AccountSummary me={me} />}
    </div>
  );
}

function AccountSummary({ me }: { me: Me }) {
  return (
    <div className="card">
      <h2>{me.email}</h2>
      <dl className="kv">
        <dt>Trading mode</dt>
        <dd>
          {me.paper_mode === false
            ? "Real money is on. A strategy linked to a real broker places real orders; one that hasn't passed the readiness checks needs your explicit confirmation first."
            : 'Practice only. Real-money trading is switched off on this server.'}
        </dd>
        <dt>Two-factor authentication</dt>
        <dd>
          {me.mfa_enabled ? 'On' : 'Off (turn it on under Security; required before any real-money trading)'}
        </dd>
      </dl>
      <p className="fine">
        Decision logic is mathematical and statistical only. Morlesk uses no conversational AI model and sends none of
        your data to one.
      </p>
    </div>
  );
}
