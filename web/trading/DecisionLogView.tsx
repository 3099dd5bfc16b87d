import { useLoad } from '../core/useLoad';
import { loadDecisionLog } from './api';
import { DecisionLogTable } from './DecisionLogTable';

/** The last 300 evaluations of the user's strategies, loaded once each time the tab is opened. */
export function DecisionLogView() {
  const { state } = useLoad(loadDecisionLog);
  return <DecisionLogTable list={state.status === 'read' ? state.value : null} error={state.status === 'failed' ? state.message : ''} />;
}
