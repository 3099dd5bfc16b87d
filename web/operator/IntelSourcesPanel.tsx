import { asSent } from '../core/format';
import { useLoad } from '../core/useLoad';
import { loadIntelSources } from './api';
import { inWords, timeOfDay } from './format';

/** Which intelligence sources are configured and how their fetches went; hidden when it cannot be loaded. */
export function IntelSourcesPanel() {
  const sources = useLoad(loadIntelSources).value;

  if (!sources) return null;
  return (
    <section className="card stack">
      <h2>Intelligence sources</h2>
      <div className="row wrap">
        {Object.entries(sources.configured).map(([key, on]) => (
          <span key={key} className={on ? 'chip ok' : 'chip warnc'}>
            {inWords(key)}: {on ? 'on' : 'off'}
          </span>
        ))}
      </div>
      {Object.entries(sources.health).map(([key, health]) => (
        <div key={key} className="muted">
          {inWords(key)}: {asSent(health.ok)} ok, {asSent(health.failed)} failed
          {health.last_error ? ` (last error ${health.last_error})` : ''}
          {health.last_ok ? `, last success ${timeOfDay(health.last_ok)}` : ''}
        </div>
      ))}
      {Object.entries(sources.notes).map(([key, note]) => (
        <p key={key} className="fine">
          {note}
        </p>
      ))}
    </section>
  );
}
