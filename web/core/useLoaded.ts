import { useEffect, useState } from 'react';

/**
 * Loads once when the view is shown. Holds the answer, or null while it is out and after a failure,
 * for panels that stay hidden when they cannot be loaded. `load` must keep its identity between
 * renders (a module-level call).
 */
export function useLoaded<T>(load: () => Promise<T>): T | null {
  const [value, setValue] = useState<T | null>(null);

  useEffect(() => {
    let live = true;
    load().then(
      (answer) => live && setValue(answer),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [load]);

  return value;
}
