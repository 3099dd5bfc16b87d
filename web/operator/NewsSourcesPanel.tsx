import { useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import type { Notice } from '../core/notice';
import { NoticeBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { loadNewsSourcesStatus, removeXToken, saveXToken } from './api';

/** Shorter than this (blanks around it removed) cannot be an X bearer token. */
export const X_TOKEN_MIN_LENGTH = 20;

/**
 * Sets or removes the X bearer token of the bot's news check. The token lives only in the input
 * until it is sent: it is masked, never offered for autocompletion, and emptied after a save.
 */
export function NewsSourcesPanel() {
  // A status that cannot be loaded is said so: it is not "X: off".
  const status = useLoad(loadNewsSourcesStatus);
  const x = status.state.status === 'read' ? status.state.value.x : null;
  const statusError = status.state.status === 'failed' ? status.state.message : '';
  const [token, setToken] = useState('');
  const [notice, setNotice] = useState<Notice | null>(null);
  /** Loads the status again; a failure is said in the panel and in the notice. */
  const refresh = () => status.reload().catch((error: unknown) => setNotice({ kind: 'err', text: errorMessage(error) }));

  const trimmed = token.trim();
  const canSave = trimmed.length >= X_TOKEN_MIN_LENGTH;

  async function save(event: FormEvent): Promise<void> {
    event.preventDefault();
    // Whatever submitted the form, a token too short is never sent.
    if (!canSave) return;
    setNotice(null);
    try {
      await saveXToken(trimmed);
    } catch (error) {
      setNotice({ kind: 'err', text: errorMessage(error) });
      return;
    }
    setToken('');
    setNotice({ kind: 'ok', text: "Saved. The bot's news check now reads X as well as Google News." });
    await refresh();
  }

  async function remove(): Promise<void> {
    setNotice(null);
    try {
      await removeXToken();
    } catch (error) {
      setNotice({ kind: 'err', text: errorMessage(error) });
      return;
    }
    setNotice({ kind: 'ok', text: 'X removed.' });
    await refresh();
  }

  let xChip = <span className="chip warnc">X: off</span>;
  if (statusError) xChip = <span className="chip warnc">X: status unavailable</span>;
  else if (x?.configured) xChip = <span className="chip ok">{x.hint ? `X: on (${x.hint})` : 'X: on'}</span>;

  return (
    <form className="card stack" onSubmit={(event) => void save(event)}>
      <div className="row between wrap">
        <h2>News sources for the bot</h2>
        <div className="row wrap">
          <span className="chip ok">Google News: on</span>
          {xChip}
        </div>
      </div>
      {statusError && <p className="muted">The X token status could not be loaded: {statusError}</p>}
      <p className="muted">
        Before every buy the bot reads recent headlines from Google News and, when an X API bearer token is set, posts
        about the stock from X. It stands down on clearly negative tone or on event-risk words (fraud, probe, bankruptcy
        and the like). X&apos;s search interface is a paid product on X&apos;s side; without a token the bot uses Google
        News alone.
      </p>
      <div className="row wrap">
        <input
          className="token-field"
          type="password"
          placeholder="X API bearer token"
          aria-label="X bearer token"
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
          value={token}
          onChange={(event) => setToken(event.target.value)}
        />
        <button type="submit" className="btn primary" disabled={!canSave}>
          Save token
        </button>
        {x?.configured && (
          <button type="button" className="btn" onClick={() => void remove()}>
            Remove
          </button>
        )}
      </div>
      <NoticeBox notice={notice} role="status" />
    </form>
  );
}
