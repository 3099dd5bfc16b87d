import { setImmediate as nextTask } from 'node:timers';
import { act as renderAct } from 'preact/test-utils';

/**
 * The testing library's `act`, as React's own behaves: an async callback is followed by one real
 * task turn inside the scope, so answers that settle a few promises later are drawn before it ends.
 * Taken from node:timers so that fake timers do not stop it.
 */
export function act(callback: () => unknown): Promise<void> {
  return renderAct(() => {
    const result = callback();
    if (result && typeof (result as PromiseLike<unknown>).then === 'function') {
      return Promise.resolve(result).then(() => new Promise<void>((resolve) => nextTask(resolve)));
    }
    return result as void;
  });
}
