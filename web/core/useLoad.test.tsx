import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, type Deferred } from '../testing/wire';
import { UnreadableAnswer } from './api';
import { useLoad, type Load, type Loading, type LoadOptions } from './useLoad';

/** Every request the view sends, in order, each answered by the test. */
let asked: { about: unknown; answer: Deferred<string> }[];
let view: Load<string>;
/** What each render of the probe drew from: its key and whether it counted as waiting. */
let renders: string[];

function load(about: unknown) {
  return (_loading: Loading<string>) => {
    const answer = deferred<string>();
    asked.push({ about, answer });
    return answer.promise;
  };
}

function Probe({ about = 'a', options = {} }: { about?: unknown; options?: LoadOptions<string> }) {
  view = useLoad(load(about), { key: about, ...options });
  renders.push(`${String(about)} ${view.busy ? 'busy' : 'idle'}`);
  return null;
}

/** What the view draws from: its state in words, the value it keeps and whether it waits. */
function seen(): string {
  const { state, value, busy } = view;
  const words = state.status === 'read' ? `read ${state.value}` : state.status === 'failed' ? `failed "${state.message}"` : 'waiting';
  return `${words} | value ${value ?? '-'}${busy ? ' | busy' : ''}`;
}

const answer = (i: number, text: string) => act(async () => asked[i]!.answer.resolve(text));
const fail = (i: number, error: unknown) => act(async () => asked[i]!.answer.reject(error));
const reload = () => act(async () => void view.reload().catch(() => undefined));

function show(options: LoadOptions<string> = {}) {
  asked = [];
  renders = [];
  return render(<Probe options={options} />);
}

afterEach(() => {
  vi.useRealTimers();
});

describe('loading when shown', () => {
  it('asks at once, waits, then draws the answer', async () => {
    show();
    expect(asked).toHaveLength(1);
    expect(seen()).toBe('waiting | value - | busy');
    await answer(0, 'one');
    expect(seen()).toBe('read one | value one');
  });

  it('loads nothing while `when` is false', () => {
    show({ when: false });
    expect(asked).toHaveLength(0);
    expect(seen()).toBe('waiting | value -');
  });

  it('a load that refuses before sending fails with its sentence', async () => {
    asked = [];
    function Refusing() {
      view = useLoad(() => {
        throw new Error('"." cannot be sent as a name.');
      });
      return null;
    }
    render(<Refusing />);
    await act(async () => undefined);
    expect(seen()).toBe('failed ""." cannot be sent as a name." | value -');
  });
});

describe('the newest answer wins', () => {
  it.each([
    ['the older answers last', [1, 0], 'read newer'],
    ['the older answers first', [0, 1], 'read newer'],
  ])('when %s, the newer one stays', async (_case, order, shown) => {
    show();
    await answer(0, 'first');
    await reload();
    await reload();
    for (const i of order) await answer(i + 1, i === 1 ? 'newer' : 'older');
    expect(seen()).toBe(`${shown} | value newer`);
  });

  it('an older answer arriving after a newer failure is dropped', async () => {
    show();
    await reload();
    await fail(1, new Error('down'));
    await answer(0, 'stale');
    expect(seen()).toBe('failed "down" | value -');
  });

  it('a failure keeps the last value beside its sentence, and the next answer replaces both', async () => {
    show();
    await answer(0, 'one');
    await reload();
    await fail(1, new Error('down'));
    expect(seen()).toBe('failed "down" | value one');
    await reload();
    await answer(2, 'two');
    expect(seen()).toBe('read two | value two');
  });

  it.each([
    [false, 'value one'],
    [true, 'value -'],
  ])('an unreadable answer with unreadableDrops %s leaves %s', async (drops, value) => {
    show({ unreadableDrops: drops });
    await answer(0, 'one');
    await reload();
    await fail(1, new UnreadableAnswer());
    expect(seen()).toBe(`failed "The service sent an answer this app cannot read." | ${value}`);
  });

  it('a reload settles with its own outcome for the caller', async () => {
    show();
    const outcome = expect(view.reload()).rejects.toThrow('down');
    await fail(1, new Error('down'));
    await outcome;
  });
});

describe('sending an action answered with the record', () => {
  it('its answer is drawn unless a newer one is on screen, and its failure leaves the state', async () => {
    show();
    await answer(0, 'stored');
    const pull = deferred<string>();
    const save = deferred<string>();
    const pulled = view.send(() => pull.promise);
    const saved = expect(view.send(() => save.promise)).rejects.toThrow('Cancelled');
    await act(async () => save.reject(new Error('Cancelled')));
    await saved;
    expect(seen()).toBe('read stored | value stored');
    // The earlier action still counts when the later one fails.
    await act(async () => pull.resolve('pulled'));
    await expect(pulled).resolves.toBe('pulled');
    expect(seen()).toBe('read pulled | value pulled');
  });
});

describe('a new key', () => {
  it('drops answers about the earlier key and waits from the render that brings it', async () => {
    const { rerender } = show();
    await answer(0, 'a');
    renders = [];
    rerender(<Probe about="b" />);
    // Not one render draws the answer about "a" as if it were the one about "b".
    expect(new Set(renders)).toEqual(new Set(['b busy']));
    expect(asked.map((a) => a.about)).toEqual(['a', 'b']);
    rerender(<Probe about="c" />);
    await answer(1, 'about b');
    expect(seen()).toBe('read a | value a | busy');
    await answer(2, 'about c');
    expect(seen()).toBe('read about c | value about c');
  });

  it('turning `when` false drops the answer still out and keeps what was read', async () => {
    const { rerender } = show();
    await answer(0, 'one');
    await reload();
    rerender(<Probe options={{ when: false }} />);
    await answer(1, 'late');
    expect(seen()).toBe('read one | value one');
  });
});

describe('a view that went away', () => {
  it('ignores answers, tells no caller and sends nothing more', async () => {
    const told = vi.fn();
    const { unmount } = show({ onFailure: told, onRead: told });
    void view.reload().then(told, told);
    const last = seen();
    unmount();
    await fail(0, new Error('down'));
    await answer(1, 'late');
    await act(async () => void view.reload());
    expect(asked).toHaveLength(2);
    expect(told).not.toHaveBeenCalled();
    expect(seen()).toBe(last);
  });
});

describe('polling', () => {
  const tick = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  it('asks every interval, but never while a request is still out', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    show({ pollMs: 1000 });
    await tick(1000);
    expect(asked).toHaveLength(1);
    await answer(0, 'one');
    await tick(1000);
    expect(asked).toHaveLength(2);
    await answer(1, 'two');
    await tick(3000);
    expect(asked).toHaveLength(3);
  });

  it('a failed poll is in the state only; the failure of the first load is told', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const told = vi.fn();
    show({ pollMs: 1000, onFailure: told });
    await fail(0, new Error('first'));
    expect(told).toHaveBeenCalledTimes(1);
    await tick(1000);
    await fail(1, new Error('poll'));
    expect(told).toHaveBeenCalledTimes(1);
    expect(seen()).toBe('failed "poll" | value -');
  });

  it('counts afresh from each change of pollFrom, without asking at once', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { rerender } = show({ pollMs: 1000, pollFrom: 1 });
    await answer(0, 'one');
    await tick(600);
    rerender(<Probe options={{ pollMs: 1000, pollFrom: 2 }} />);
    await tick(600);
    expect(asked).toHaveLength(1);
    await tick(400);
    expect(asked).toHaveLength(2);
  });

  it('stops when the view goes away', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { unmount } = show({ pollMs: 1000 });
    await answer(0, 'one');
    unmount();
    await tick(5000);
    expect(asked).toHaveLength(1);
  });
});

describe('drawing as it goes', () => {
  it('shows parts until a newer answer is on screen, then tells the load it no longer counts', async () => {
    asked = [];
    let step: Loading<string> | undefined;
    const rest = deferred<string>();
    function Stepping() {
      view = useLoad(async (loading) => {
        step = loading;
        return rest.promise;
      });
      return null;
    }
    render(<Stepping />);
    await act(async () => void step!.show('part'));
    expect(seen()).toBe('read part | value part | busy');
    await act(async () => void view.send(async () => 'newer'));
    let counted = true;
    await act(async () => void (counted = step!.show('late part')));
    expect(counted).toBe(false);
    expect(step!.counts()).toBe(false);
    expect(seen()).toBe('read newer | value newer');
  });
});
