import { useEffect, useState } from 'react';
import type { DecisionLogEntry } from '../../contract';
import { errorMessage } from '../core/api';
import { loadDecisionLog } from './api';
import { DecisionLogTable } from './DecisionLogTable';

/** The last 300 evaluations of the user's strategies, loaded once each time the tab is opened. */
export function DecisionLogView() {
  const [list, setList] = useState<DecisionLogEntry[] | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    loadDecisionLog().then(
      (answer) => {
        if (alive) setList(answer);
      },
      (e: unknown) => {
        if (alive) setError(errorMessage(e));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  return <DecisionLogTable list={list} error={error} />;
}
