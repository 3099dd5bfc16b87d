export interface TabItem<K extends string> {
  key: K;
  label: string;
}

interface TabsProps<K extends string> {
  tabs: readonly TabItem<K>[];
  current: K;
  onSelect: (key: K) => void;
  /** Names the strip where a page holds more than one. */
  label?: string;
  /** Extra sheet classes after `tabs`, e.g. `bare`. */
  className?: string;
}

/** A strip of tab buttons; the page shows the chosen tab's content below it. */
export function Tabs<K extends string>({ tabs, current, onSelect, label, className }: TabsProps<K>) {
  return (
    <div className={className ? `tabs ${className}` : 'tabs'} role="tablist" aria-label={label}>
      {tabs.map(({ key, label: text }) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={current === key}
          className={current === key ? 'on' : undefined}
          onClick={() => onSelect(key)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
