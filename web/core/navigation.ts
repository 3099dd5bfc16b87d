// The sidebar's pages and their titles. Page keys are the frame's routing
// vocabulary: `go` takes one, and every page component is chosen by one.
import type { Me } from '../../contract';

export type PageKey =
  | 'dashboard'
  | 'sim'
  | 'quant'
  | 'portfolio'
  | 'performance'
  | 'lab'
  | 'intel'
  | 'watchlists'
  | 'market'
  | 'brokers'
  | 'settings'
  | 'simlab'
  | 'admin';

export interface NavItem {
  key: PageKey;
  label: string;
}

export interface NavGroup {
  /** Shown above the group's entries; the first group has none. */
  label: string | null;
  items: NavItem[];
}

export const NAV_GROUPS: readonly NavGroup[] = [
  {
    label: null,
    items: [
      { key: 'dashboard', label: 'Home' },
      { key: 'sim', label: 'My bot' },
      { key: 'quant', label: 'Check a stock' },
      { key: 'portfolio', label: 'Holdings' },
      { key: 'performance', label: 'Results' },
    ],
  },
  {
    label: 'More',
    items: [
      { key: 'lab', label: 'Test a strategy' },
      { key: 'intel', label: 'News' },
      { key: 'watchlists', label: 'My stocks' },
      { key: 'market', label: 'Market' },
    ],
  },
  {
    label: 'Account',
    items: [
      { key: 'brokers', label: 'Brokers' },
      { key: 'settings', label: 'Settings' },
    ],
  },
];

/** Appended for operators only. */
export const OPERATOR_GROUP: NavGroup = {
  label: 'Operator',
  items: [
    { key: 'simlab', label: 'Sim Lab' },
    { key: 'admin', label: 'Admin' },
  ],
};

export const PAGE_SUBTITLES: Partial<Record<PageKey, string>> = {
  dashboard: '',
  sim: 'Turn strategies on or off and read why the bot did what it did.',
  quant: "Type a ticker and see the bot's checklist for it.",
  portfolio: 'What the bot owns right now.',
  performance: 'How the bot has actually done.',
  lab: 'Try a strategy on past data before using it.',
  intel: 'Headlines about your stocks.',
  watchlists: 'The stocks the bot watches.',
  market: 'The big indexes today.',
  simlab: 'Watch the bot trade a made-up market with play money, then read its review.',
  brokers: 'Connect your brokerage account.',
  settings: 'Limits, security and account.',
};

export function isOperator(me: Me | null): boolean {
  return me?.is_admin === true;
}

export function visibleNavGroups(me: Me | null): readonly NavGroup[] {
  return isOperator(me) ? [...NAV_GROUPS, OPERATOR_GROUP] : NAV_GROUPS;
}

/** The label of a key among the visible groups; empty when the key is in none. */
export function pageLabel(key: PageKey, groups: readonly NavGroup[]): string {
  for (const group of groups) {
    const item = group.items.find((i) => i.key === key);
    if (item) return item.label;
  }
  return '';
}
