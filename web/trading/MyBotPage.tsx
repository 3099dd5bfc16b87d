import { useState } from 'react';
import type { PageKey } from '../core/navigation';
import { Tabs, type TabItem } from '../core/Tabs';
import { ApprovalQueue } from './ApprovalQueue';
import { DecisionLogView } from './DecisionLogView';
import { StrategiesPanel } from './StrategiesPanel';

type BotTab = 'strategies' | 'log';

const TABS: readonly TabItem<BotTab>[] = [
  { key: 'strategies', label: 'Autonomous strategies' },
  { key: 'log', label: 'Decision log' },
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
      <Tabs tabs={TABS} current={tab} onSelect={setTab} />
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
