import { useState } from 'react';
import type { PageKey } from '../core/navigation';
import { ApprovalQueue } from './ApprovalQueue';
import { DecisionLogView } from './DecisionLogView';
import { StrategiesPanel } from './StrategiesPanel';

type BotTab = 'strategies' | 'log';

const TABS: readonly (readonly [BotTab, string])[] = [
  ['strategies', 'Autonomous strategies'],
  ['log', 'Decision log'],
];

/** My bot: the strategies with the approval queue above them, or the decision log. */
export function MyBotPage({ go }: { go: (key: PageKey) => void }) {
  const [tab, setTab] = useState<BotTab>('strategies');
  return (
    <div className="stack">
      <div className="alert info">
        Every strategy trades through a broker account you connected. Every order passes the independent risk engine
        and is written to the decision log.
      </div>
      <div className="tabs" role="tablist">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={tab === key ? 'on' : undefined}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      {tab === 'strategies' ? (
        <>
          <ApprovalQueue />
          <StrategiesPanel go={go} />
        </>
      ) : (
        <DecisionLogView />
      )}
    </div>
  );
}
