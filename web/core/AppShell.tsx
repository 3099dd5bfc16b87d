import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { EmailLinkScreen } from '../identity/EmailLinkScreen';
import { parseHashRoute, type HashRoute } from '../identity/hashRoute';
import { SignInScreen } from '../identity/SignInScreen';
import { StepUpDialog } from '../identity/StepUpDialog';
import { loadMe as fetchMe } from '../identity/api';
import { loadMarketCalendar, logout, resumeSession } from './api';
import { Brand } from './Brand';
import { MarketClock } from './MarketClock';
import { MarketStrip } from './MarketStrip';
import { ModeBadge } from './ModeBadge';
import { NavIcon } from './NavIcon';
import { PAGE_SUBTITLES, pageLabel, visibleNavGroups, type PageKey } from './navigation';
import { PageView } from './pages';
import type { Me } from '../../contract';
import { applyTheme, appliedTheme, saveTheme, type Theme } from './theme';
import { useLoad } from './useLoad';

const CLOCK_POLL_MS = 60_000;

/** The root: resumes the session, then shows the signed-out screens or the frame around the current page. */
export function AppShell() {
  const [booted, setBooted] = useState(false);
  const [me, setMe] = useState<Me | null>(null);
  const [pageKey, setPageKey] = useState<PageKey>('dashboard');
  const [symbol, setSymbol] = useState('AAPL');
  const [hashRoute, setHashRoute] = useState<HashRoute | null>(() => parseHashRoute());
  const [theme, setTheme] = useState<Theme>(() => appliedTheme());

  const loadMe = useCallback(async () => {
    try {
      setMe(await fetchMe());
    } catch {
      setMe(null);
    }
  }, []);

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        if (await resumeSession()) await loadMe();
      } catch {
        // An unreachable service at start leads to sign-in; the stored token stays for the next start.
      } finally {
        if (live) setBooted(true);
      }
    })();
    const onHash = () => setHashRoute(parseHashRoute());
    window.addEventListener('hashchange', onHash);
    return () => {
      live = false;
      window.removeEventListener('hashchange', onHash);
    };
  }, [loadMe]);

  // A page opens at its top, not where the previous one was left scrolled.
  useLayoutEffect(() => {
    const page = document.scrollingElement ?? document.documentElement;
    page.scrollTop = 0;
  }, [pageKey]);

  // The clock polls only while somebody is signed in, and starts over whenever the record is replaced.
  const calendar = useLoad(loadMarketCalendar, { key: me, when: me !== null, pollMs: CLOCK_POLL_MS }).value;

  const go = useCallback((key: PageKey) => setPageKey(key), []);
  const open = useCallback((next: string) => {
    setSymbol(next);
    setPageKey('quant');
  }, []);
  const reload = useCallback(() => void loadMe(), [loadMe]);

  function switchTheme() {
    const next: Theme = theme === 'light' ? 'dark' : 'light';
    applyTheme(next);
    saveTheme(next);
    setTheme(next);
  }

  function signOut() {
    logout();
    setMe(null);
  }

  if (!booted) return <div className="center muted">Loading...</div>;
  if (!me) return <SignedOut hashRoute={hashRoute} onSignedIn={loadMe} onRouteDone={() => setHashRoute(null)} />;

  const groups = visibleNavGroups(me);
  const title = pageLabel(pageKey, groups);
  const subtitle = PAGE_SUBTITLES[pageKey];
  return (
    <div className="shell">
      <StepUpDialog googleOnly={me.google_only === true} />
      <aside>
        <Brand />
        <nav aria-label="Main">
          {groups.map((group) => (
            <div key={group.label ?? ''}>
              {group.label && <div className="navlabel">{group.label}</div>}
              {group.items.map((item) => {
                const active = item.key === pageKey;
                return (
                  <button
                    key={item.key}
                    type="button"
                    className={active ? 'nav active' : 'nav'}
                    aria-current={active ? 'page' : undefined}
                    onClick={() => go(item.key)}
                  >
                    <NavIcon tab={item.key} />
                    {item.label}
                  </button>
                );
              })}
            </div>
          ))}
        </nav>
        <div className="mode">
          <div className="fine">{me.email}</div>
          <button type="button" className="theme" aria-label="Switch colour theme" onClick={switchTheme}>
            {theme === 'light' ? 'Back to Midnight Abyss' : 'Switch to light'}
          </button>
          <button type="button" className="theme" onClick={signOut}>
            Sign out
          </button>
        </div>
      </aside>
      <main className="main">
        <div className="topbar">
          <MarketStrip />
          {calendar && <MarketClock calendar={calendar} />}
          <ModeBadge me={me} />
        </div>
        {pageKey !== 'dashboard' && (
          <div className="header">
            <div>
              <h1>{title}</h1>
              {subtitle && <div className="sub">{subtitle}</div>}
            </div>
          </div>
        )}
        <div className="fade" key={pageKey}>
          <PageView pageKey={pageKey} ctx={{ me, go, open, symbol, setSymbol, reload }} />
        </div>
      </main>
    </div>
  );
}

interface SignedOutProps {
  hashRoute: HashRoute | null;
  onSignedIn: () => void;
  onRouteDone: () => void;
}

/** Everything shown while nobody is signed in: an e-mail link route when the hash names one, else sign-in. */
function SignedOut({ hashRoute, onSignedIn, onRouteDone }: SignedOutProps) {
  // The screen is the page's main content; the role keeps the frame's own "main" styling off it.
  return (
    <div role="main">
      {hashRoute ? (
        <EmailLinkScreen route={hashRoute.route} token={hashRoute.token} done={onRouteDone} />
      ) : (
        <SignInScreen onDone={onSignedIn} />
      )}
    </div>
  );
}
