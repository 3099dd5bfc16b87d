import { useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import type { Device, IpAllowList, Me, MfaEnrollAnswer, SecurityPosture } from '../../contract';
import {
  confirmMfa,
  loadDevices,
  loadIpAllowList,
  loadSecurityPosture,
  removeIpAllowList,
  saveIpAllowList,
  signOutDevice as sendDeviceSignOut,
  startMfaEnrolment,
} from './api';
import type { Notice } from '../core/notice';
import { useLoad, type Loading } from '../core/useLoad';
import { ProtectionScoreRing } from './ProtectionScoreRing';
import { actionInWords, appendEntry, fmtDateTime, hasEntry, splitAllowList } from './SecurityCentre.logic';
import { NoticeBox } from '../core/NoticeBox';

const STATUS_ICONS: Record<string, string> = { ok: '✓', warn: '!', info: 'i' };

interface Security {
  devices: readonly Device[];
  posture: SecurityPosture | null;
  allowList: IpAllowList | null;
}

const NO_DEVICES: readonly Device[] = [];

/** One after another; the first failure ends the sequence and what arrived before stays. */
async function loadSecurity({ earlier, show }: Loading<Security>): Promise<Security> {
  let read: Security = { devices: NO_DEVICES, posture: null, allowList: null, ...earlier };
  read = { ...read, devices: await loadDevices() };
  if (!show(read)) return read;
  read = { ...read, posture: await loadSecurityPosture() };
  if (!show(read)) return read;
  return { ...read, allowList: await loadIpAllowList() };
}

export function SecurityCentre({ me, reload }: { me: Me; reload: () => void | Promise<void> }) {
  const [allowText, setAllowText] = useState('');
  const [enrolment, setEnrolment] = useState<MfaEnrollAnswer | null>(null);
  const [code, setCode] = useState('');
  const [notice, setNotice] = useState<Notice | null>(null);
  const tell = (e: unknown) => setNotice({ kind: 'err', text: errorMessage(e) });
  const security = useLoad(loadSecurity, {
    onRead: (read) => setAllowText(read.allowList?.entries.join('\n') ?? ''),
    onFailure: tell,
  });
  const devices = security.value?.devices ?? NO_DEVICES;
  const posture = security.value?.posture ?? null;
  const allowList = security.value?.allowList ?? null;

  function reloadAll(): void {
    security.reload().catch(tell);
  }

  async function signOutDevice(id: Device['id']): Promise<void> {
    try {
      await sendDeviceSignOut(id);
    } catch (e) {
      setNotice({ kind: 'err', text: errorMessage(e) });
      return;
    }
    reloadAll();
  }

  async function startEnrolment(): Promise<void> {
    try {
      setEnrolment(await startMfaEnrolment());
    } catch (e) {
      setNotice({ kind: 'err', text: errorMessage(e) });
    }
  }

  async function turnOn(): Promise<void> {
    try {
      await confirmMfa(code);
    } catch (e) {
      setNotice({ kind: 'err', text: errorMessage(e) });
      return;
    }
    setEnrolment(null);
    setCode('');
    setNotice({ kind: 'ok', text: 'Two-factor authentication is on.' });
    void reload();
    reloadAll();
  }

  async function saveAllowList(event: FormEvent): Promise<void> {
    event.preventDefault();
    setNotice(null);
    const entries = splitAllowList(allowText);
    try {
      if (entries.length === 0) {
        await removeIpAllowList();
        setNotice({ kind: 'ok', text: 'Allow-list removed.' });
      } else {
        await saveIpAllowList(entries);
        setNotice({ kind: 'ok', text: 'Allow-list saved. Wallet, brokers and bot now only work from those addresses.' });
      }
    } catch (e) {
      setNotice({ kind: 'err', text: errorMessage(e) });
      return;
    }
    reloadAll();
  }

  const yourIp = allowList?.your_ip || null;
  const allowListOn = (allowList?.entries.length ?? 0) > 0;
  const notBuilt = posture?.not_built ?? [];
  const recent = posture?.recent ?? [];

  return (
    <div className="stack">
      <NoticeBox notice={notice} />

      {posture && (
        <div className="card">
          <div className="row wrap" style={{ gap: 22 }}>
            <ProtectionScoreRing score={posture.score} />
            <div className="grow">
              <h2>Wallet protection</h2>
              <p className="muted">
                An honest checklist. Green items are on; amber ones are worth switching on.{' '}
                {posture.kill_switch === true && (
                  <b className="down">Kill switch is ON.</b>
                )}
              </p>
            </div>
          </div>
          <div className="posture">
            {posture.items.map((item, index) => (
              <div key={`${item.id}-${index}`} className={`pitem ${item.status}`}>
                <span className="pic2" aria-hidden="true">
                  {STATUS_ICONS[item.status] ?? ''}
                </span>
                <div>
                  <b>{item.title}</b>
                  <div className="muted">{item.detail}</div>
                </div>
              </div>
            ))}
          </div>
          {notBuilt.length > 0 && <p className="fine">Not built yet: {notBuilt.join('; ')}.</p>}
        </div>
      )}

      <div className="card stack sm">
        <h2>Two-factor authentication</h2>
        {me.mfa_enabled ? (
          <div className="alert ok">
            Enabled. You will be asked for a code when you sign in and for high-impact actions.
          </div>
        ) : enrolment ? (
          <>
            <p className="muted">
              Add this key to an authenticator app (Google Authenticator, 1Password, Aegis...), then enter the 6-digit
              code.
            </p>
            <code className="secret">{enrolment.secret}</code>
            <div className="row">
              <input
                inputMode="numeric"
                maxLength={6}
                placeholder="123456"
                aria-label="Code"
                value={code}
                onChange={(e) => setCode(e.target.value)}
              />
              <button type="button" className="btn primary" onClick={() => void turnOn()}>
                Turn on
              </button>
            </div>
          </>
        ) : (
          <div>
            <button type="button" className="btn primary" onClick={() => void startEnrolment()}>
              Set up authenticator app
            </button>
          </div>
        )}
      </div>

      <form className="card stack sm" onSubmit={(e) => void saveAllowList(e)}>
        <h2>
          IP allow-list <span className="chip">{allowListOn ? 'on' : 'off'}</span>
        </h2>
        <p className="muted">
          Optional. When on, the wallet, broker and bot screens only work from the addresses below, even with the right
          password. Your address right now: <b>{yourIp ?? 'unknown'}</b>. One address or range (like 203.0.113.0/24)
          per line. Leave empty and save to turn it off.
        </p>
        <textarea
          rows={3}
          placeholder="203.0.113.7"
          aria-label="Allowed addresses"
          value={allowText}
          onChange={(e) => setAllowText(e.target.value)}
        />
        <div className="row wrap">
          <button type="submit" className="btn primary">
            Save (asks for your password)
          </button>
          {yourIp !== null && !hasEntry(allowText, yourIp) && (
            <button type="button" className="btn" onClick={() => setAllowText((text) => appendEntry(text, yourIp))}>
              Add my current address
            </button>
          )}
        </div>
      </form>

      <div className="card">
        <h2>Signed-in devices</h2>
        <table>
          <thead>
            <tr>
              <th>Device</th>
              <th>Last seen</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {devices.map((device) => (
              <tr key={String(device.id)}>
                <td>
                  {device.label}
                  {device.current && <span className="chip">this device</span>}
                </td>
                <td>{fmtDateTime(device.last_seen)}</td>
                <td>
                  {!device.current && (
                    <button type="button" className="btn sm" onClick={() => void signOutDevice(device.id)}>
                      Sign out
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="fine">Signing a device out ends its session immediately.</p>
      </div>

      {recent.length > 0 && (
        <div className="card">
          <h2>Recent security activity on your account</h2>
          {recent.map((event, index) => (
            <div key={index} className="muted">
              {fmtDateTime(event.ts)} · {actionInWords(event.action)}
              {event.ip ? ` · ${event.ip}` : ''}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
