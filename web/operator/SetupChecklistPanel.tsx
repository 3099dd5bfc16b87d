import { asSent } from '../core/format';
import { useLoad } from '../core/useLoad';
import { loadSetupChecklist } from './api';

/** The service's setup checklist with the way to the setup guide; hidden when it cannot be loaded. */
export function SetupChecklistPanel() {
  const checklist = useLoad(loadSetupChecklist).value;

  if (!checklist) return null;
  return (
    <section className="card stack">
      <div className="row between wrap">
        <h2>
          Setup checklist ({asSent(checklist.done)}/{asSent(checklist.total)})
        </h2>
        <a className="btn primary" href="/setup.html" target="_blank" rel="noopener">
          Open the setup guide
        </a>
      </div>
      <div className="posture">
        {checklist.items.map((item) => (
          <div key={item.id} className={item.done ? 'pitem ok' : 'pitem warn'}>
            <span className="pic2" aria-hidden="true">
              {item.done ? '✓' : '!'}
            </span>
            <div>
              <b>{item.title}</b>
              <div className="muted">{item.done ? 'Done' : `Where: ${item.where}`}</div>
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}
