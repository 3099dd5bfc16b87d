import { LogoMark } from './LogoMark';

/** The logo with the product name, as the side bar and the signed-out screens show it. */
export function Brand() {
  return (
    <div className="logo">
      <span className="logo-mark">
        <LogoMark />
      </span>
      <div>
        Morlesk
        <small>Trading Bot</small>
      </div>
    </div>
  );
}
