import type { ReactNode } from 'react';
import { safeLink } from './newsFormat';

/** A link that opens outside the app, or plain content when the address is not http or https. */
export function OutsideLink({ href, className, children }: { href: unknown; className?: string; children: ReactNode }) {
  const address = safeLink(href);
  if (address === null) return className ? <div className={className}>{children}</div> : <>{children}</>;
  return (
    <a className={className} href={address} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}
