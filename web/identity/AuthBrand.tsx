import { LogoMark } from '../core/LogoMark';

export function AuthBrand() {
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
