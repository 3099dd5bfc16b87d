import { useEffect, useState } from 'react';
import { apiRequest } from './api';

/**
 * Loads `path` at once and then every `intervalMs` while `when` is truthy, starting over whenever
 * `when` changes. Keeps the last answer that `accept` takes; a failed or odd load changes nothing.
 */
export function usePolled<T>(
  path: string,
  accept: (answer: unknown) => answer is T,
  intervalMs: number,
  when: unknown = true,
): T | null {
  const [value, setValue] = useState<T | null>(null);

  useEffect(() => {
    if (!when) return;
    let live = true;
    const load = () => {
      apiRequest<unknown>(path).then(
        (answer) => {
          if (live && accept(answer)) setValue(answer);
        },
        () => undefined,
      );
    };
    load();
    const timer = setInterval(load, intervalMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [path, accept, intervalMs, when]);

  return value;
}
