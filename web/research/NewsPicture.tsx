import { useState } from 'react';
import { safePicture } from './newsFormat';

/**
 * A story's picture, from an https or inline-image address only, sent without a referrer and
 * loaded when it nears the screen. No address, or one that failed, shows the placeholder.
 */
export function NewsPicture({ src }: { src?: string | null }) {
  const [failed, setFailed] = useState<string | null>(null);
  const address = safePicture(src);
  if (address === null || failed === address) return <div className="pic ph" aria-hidden="true" />;
  return <img className="pic" src={address} alt="" loading="lazy" referrerPolicy="no-referrer" onError={() => setFailed(address)} />;
}
