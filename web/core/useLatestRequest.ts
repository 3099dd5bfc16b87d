import { useEffect, useRef, useState } from 'react';

export interface LatestRequest {
  /** Starts a request; the check it gives holds while that request is the newest and the view is still shown. */
  begin: () => () => boolean;
  /** Whether the view is still shown. */
  shown: () => boolean;
}

/**
 * The newest request wins: an older answer arriving late is dropped, and nothing is touched once the
 * view has gone. Call it before the effects that load, so the view counts as shown when they run.
 */
export function useLatestRequest(): LatestRequest {
  const latest = useRef(0);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const [request] = useState<LatestRequest>(() => ({
    begin: () => {
      const ticket = ++latest.current;
      return () => shown.current && ticket === latest.current;
    },
    shown: () => shown.current,
  }));
  return request;
}
