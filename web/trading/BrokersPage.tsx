import { useState } from 'react';
import type { BrokerCatalogEntry, BrokerConnection, Me } from '../../contract';
import { errorMessage } from '../core/api';
import type { Notice } from '../core/notice';
import { NoticeBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { disconnectBroker, loadBrokerCatalog, loadBrokerConnections, revokeTrading } from './api';
import { AuthorizeTradingDialog } from './AuthorizeTradingDialog';
import { accountTypeLabel, capsLine, catalogStatus, coolingOffEnd, shownConnections } from './brokers';
import { ConnectBrokerDialog } from './ConnectBrokerDialog';

export interface BrokersPageProps {
  me: Me;
}

type ConnId = BrokerConnection['id'];

/** The connections the page lists. */
const loadShownConnections = async () => shownConnections(await loadBrokerConnections());

/** Brokerage accounts the person connected, the bot's authorisation on each, and the brokers to add. */
export function BrokersPage({ me }: BrokersPageProps) {
  const [notice, setNotice] = useState<Notice | null>(null);
  const fail = (error: unknown) => setNotice({ kind: 'err', text: errorMessage(error) });
  // Unread until the list has been read: a failed load is not "nothing connected".
  const connections = useLoad(loadShownConnections, { onFailure: fail });
  const catalog = useLoad(loadBrokerCatalog).value ?? [];
  const [connecting, setConnecting] = useState<BrokerCatalogEntry | null>(null);
  const [authorizing, setAuthorizing] = useState<BrokerConnection | null>(null);
  // Connections with a revoke or disconnect on its way: their buttons wait for the answer.
  const [acting, setActing] = useState<readonly ConnId[]>([]);

  async function act(conn: BrokerConnection, action: () => Promise<unknown>, ok: string | null): Promise<void> {
    setActing((ids) => [...ids, conn.id]);
    try {
      await action();
      setNotice(ok === null ? null : { kind: 'ok', text: ok });
      await connections.reload();
    } catch (error) {
      fail(error);
    } finally {
      setActing((ids) => ids.filter((id) => id !== conn.id));
    }
  }

  function stopTrading(conn: BrokerConnection): void {
    void act(
      conn,
      () => revokeTrading(conn.id),
      'The bot can no longer trade on this broker. Open positions were not sold.',
    );
  }

  function disconnect(conn: BrokerConnection): void {
    if (!window.confirm(`Disconnect ${conn.label}? Its stored keys are wiped and its bots are paused.`)) return;
    void act(conn, () => disconnectBroker(conn.id), null);
  }

  function dialogDone(text: string): void {
    setConnecting(null);
    setAuthorizing(null);
    setNotice({ kind: 'ok', text });
    // The action itself worked; a failed reload says nothing more.
    connections.reload().catch(() => undefined);
  }

  return (
    <div className="stack">
      <div className="alert info">
        <b>Morlesk does not hold your money and is not a broker.</b> You connect your own brokerage account through its
        official API, and the bot places orders there for you only after you authorize it, within the caps you set. We
        never ask for your broker login password.
      </div>
      <NoticeBox notice={notice} />

      <h2>Connected</h2>
      {connections.value?.length === 0 ? (
        <div className="card empty">Nothing connected yet. Pick a broker below.</div>
      ) : (
        connections.value?.map((conn) => (
          <ConnectionCard
            key={String(conn.id)}
            conn={conn}
            busy={acting.includes(conn.id)}
            onAuthorize={() => setAuthorizing(conn)}
            onStop={() => stopTrading(conn)}
            onDisconnect={() => disconnect(conn)}
          />
        ))
      )}

      <h2>Add a broker</h2>
      <div className="grid2">
        {catalog.map((item) => (
          <CatalogCard
            key={item.id}
            item={item}
            onConnect={() => {
              setNotice(null);
              setConnecting(item);
            }}
          />
        ))}
      </div>

      {connecting && (
        <ConnectBrokerDialog
          item={connecting}
          live={me.live_brokers}
          onClose={() => setConnecting(null)}
          onDone={() => dialogDone('Connected. Your keys are encrypted on the server.')}
        />
      )}
      {authorizing && (
        <AuthorizeTradingDialog
          conn={authorizing}
          onClose={() => setAuthorizing(null)}
          onDone={() => dialogDone('The bot may now trade on this broker, within your caps. You can stop it any time.')}
        />
      )}
    </div>
  );
}

interface ConnectionCardProps {
  conn: BrokerConnection;
  busy: boolean;
  onAuthorize: () => void;
  onStop: () => void;
  onDisconnect: () => void;
}

function ConnectionCard({ conn, busy, onAuthorize, onStop, onDisconnect }: ConnectionCardProps) {
  const pending = conn.trading_pending === true;
  const enabled = conn.trade_enabled === true;
  return (
    <section className="card bcard" aria-label={conn.label}>
      <div className="row between wrap">
        <div className="stack sm grow">
          <div className="row wrap">
            <b>{conn.label}</b>
            {conn.real_money ? <span className="chip live">real money</span> : <span className="chip paper">practice</span>}
            <span className="chip">{accountTypeLabel(conn.provider)}</span>
            {enabled && !pending && <span className="chip warnc">bot may trade</span>}
            {pending && <span className="chip">cooling-off: bot starts {coolingOffEnd(conn.trading_active_from)}</span>}
          </div>
          <span className="muted">key {conn.hint}</span>
        </div>
        <div className="row">
          {conn.can_trade && !enabled && (
            <button type="button" className="btn primary" disabled={busy} onClick={onAuthorize}>
              Let the bot trade
            </button>
          )}
          {enabled && (
            <button type="button" className="btn" disabled={busy} onClick={onStop}>
              Stop the bot trading
            </button>
          )}
          <button type="button" className="btn" disabled={busy} onClick={onDisconnect}>
            Disconnect
          </button>
        </div>
      </div>
      {pending && (
        <div className="alert info">
          Safety delay: the bot cannot place orders on this real-money account until the time above. You were emailed.
          Press "Stop the bot trading" if this was not you.
        </div>
      )}
      {enabled && <p className="muted">{capsLine(conn)}</p>}
    </section>
  );
}

function CatalogCard({ item, onConnect }: { item: BrokerCatalogEntry; onConnect: () => void }) {
  const status = catalogStatus(item.status);
  const supported = item.status === 'supported';
  const assets = item.assets ?? null;
  const orderTypes = item.order_types ?? [];
  return (
    <section className={supported ? 'card bcard' : 'card bcard dim'} aria-label={item.name}>
      <div className="row between">
        <b>{item.name}</b>
        <span className={status.className}>{status.text}</span>
      </div>
      <p className="muted">{item.how}</p>
      {item.why && <p className="fine">{item.why}</p>}
      {(item.auth || assets) && (
        <div className="row wrap">
          {item.auth && <span className="chip">{item.auth}</span>}
          {item.region && <span className="chip">{item.region}</span>}
          {assets?.map((asset) => (
            <span key={`asset:${asset}`} className="chip">
              {asset}
            </span>
          ))}
          {orderTypes.map((type) => (
            <span key={`order:${type}`} className="chip">
              {type} orders
            </span>
          ))}
          {item.practice === true && <span className="chip paper">practice account available</span>}
          {item.practice === false && <span className="chip warnc">real money only</span>}
        </div>
      )}
      {item.verified && (
        <p className="fine">
          <b>Checked so far:</b> {item.verified}
        </p>
      )}
      {item.approval && (
        <p className="fine">
          <b>Approval:</b> {item.approval}
        </p>
      )}
      {supported && (
        <div className="stack sm">
          <div>
            <button type="button" className="btn primary" onClick={onConnect}>
              Connect
            </button>
          </div>
          {item.get_keys && <p className="fine">Get keys: {item.get_keys}</p>}
        </div>
      )}
    </section>
  );
}
