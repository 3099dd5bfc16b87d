// Which component each page key shows, and the props it gets from the frame.
// A page gets only what it uses.
import type { PageKey } from './navigation';
import { isOperator } from './navigation';
import { SettingsPage } from './SettingsPage';
import { OperatorConsole } from '../operator/OperatorConsole';
import { BrokersPage } from '../trading/BrokersPage';
import { MyBotPage } from '../trading/MyBotPage';
import { CheckStockPage } from '../research/CheckStockPage';
import { MyStocksPage } from '../research/MyStocksPage';
import { NewsPage } from '../research/NewsPage';
import { MarketPage } from '../research/MarketPage';
import { SimLabPage } from '../research/SimLabPage';
import { StrategyLabPage } from '../research/StrategyLabPage';
import { HoldingsPage } from '../trading/HoldingsPage';
import { HomePage } from '../trading/HomePage';
import { ResultsPage } from '../trading/ResultsPage';
import type { Me } from '../../contract';

export interface PageContext {
  me: Me;
  /** Make a key the current page. */
  go: (key: PageKey) => void;
  /** Make a symbol current and show Check a stock. */
  open: (symbol: string) => void;
  symbol: string;
  setSymbol: (symbol: string) => void;
  /** Fetch the user record again. */
  reload: () => void;
}

export function PageView({ pageKey, ctx }: { pageKey: PageKey; ctx: PageContext }) {
  switch (pageKey) {
    case 'dashboard':
      return <HomePage me={ctx.me} go={ctx.go} open={ctx.open} />;
    case 'sim':
      return <MyBotPage go={ctx.go} />;
    case 'quant':
      return <CheckStockPage symbol={ctx.symbol} setSymbol={ctx.setSymbol} />;
    case 'portfolio':
      return <HoldingsPage open={ctx.open} go={ctx.go} />;
    case 'performance':
      return <ResultsPage go={ctx.go} />;
    case 'lab':
      return <StrategyLabPage />;
    case 'intel':
      return <NewsPage open={ctx.open} />;
    case 'watchlists':
      return <MyStocksPage open={ctx.open} />;
    case 'market':
      return <MarketPage open={ctx.open} />;
    case 'brokers':
      return <BrokersPage me={ctx.me} />;
    case 'settings':
      return <SettingsPage me={ctx.me} reload={ctx.reload} />;
    case 'simlab':
      return isOperator(ctx.me) ? <SimLabPage /> : null;
    case 'admin':
      return isOperator(ctx.me) ? <OperatorConsole /> : null;
  }
}
