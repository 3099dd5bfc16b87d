import type { PageKey } from './navigation';

const NAV_ICON_PATHS: Record<PageKey, string> = {
  dashboard: 'M3 3h8v10H3zM13 3h8v6h-8zM13 11h8v10h-8zM3 15h8v6H3z',
  market: 'M3 12h4l3-8 4 16 3-8h4',
  quant: 'M4 20V10M10 20V4M16 20v-7M22 20H2M16 9l3-3 3 3',
  lab: 'M9 3h6M10 3v6l-5 9a2 2 0 0 0 2 3h10a2 2 0 0 0 2-3l-5-9V3M7.5 15h9',
  sim: 'M3 17l5-5 4 4 8-9M15 7h5v5',
  portfolio: 'M12 3a9 9 0 1 0 9 9h-9zM14 3v7h7a7 7 0 0 0-7-7z',
  intel: 'M5 4h11a2 2 0 0 1 2 2v13H7a2 2 0 0 1-2-2zm13 3h2a1 1 0 0 1 1 1v9a2 2 0 0 1-2 2M8 8h6M8 12h6M8 16h4',
  watchlists: 'M12 5c-5 0-9 7-9 7s4 7 9 7 9-7 9-7-4-7-9-7zm0 4.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z',
  performance: 'M4 20h16M6 16l4-5 3 3 5-8',
  brokers: 'M10 13a5 5 0 0 0 7 0l3-3a5 5 0 0 0-7-7l-1 1M14 11a5 5 0 0 0-7 0l-3 3a5 5 0 0 0 7 7l1-1',
  settings:
    'M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7zM19 12a7 7 0 0 0-.1-1.2l2-1.5-2-3.4-2.3.9a7 7 0 0 0-2-1.2L14 3h-4l-.6 2.6a7 7 0 0 0-2 1.2l-2.3-.9-2 3.4 2 1.5a7 7 0 0 0 0 2.4l-2 1.5 2 3.4 2.3-.9a7 7 0 0 0 2 1.2L10 21h4l.6-2.6a7 7 0 0 0 2-1.2l2.3.9 2-3.4-2-1.5c.1-.4.1-.8.1-1.2z',
  admin: 'M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z',
  simlab: 'M4 19h16M6 15l3-4 3 2 4-6 2 3M5 5h2M10 5h2',
};

export function NavIcon({ tab }: { tab: PageKey }) {
  return (
    <svg
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.7"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={NAV_ICON_PATHS[tab]} />
    </svg>
  );
}
