import { useEffect, useState } from 'react';

/**
 * Calls `load` at once and then every `intervalMs` while `when` is truthy, starting over whenever
 * `when` changes. `load` must keep its identity between renders (a module-level call).
 * Keeps the last answer; a failed or unreadable load changes nothing.
 */
export function usePolled<T>(load: () => Promise<T>, intervalMs: number, when: unknown = true): T | null {
  const [value, setValue] = useState<T | null>(null);

  useEffect(() => {
    if (!when) return;
    let live = true;
    const poll = () => {
      load().then(
        (answer) => {
          if (live) setValue(answer);
        },
        () => undefined,
      );
    };
    poll();
    const timer = setInterval(poll, intervalMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [load, intervalMs, when]);

  return value;
}
