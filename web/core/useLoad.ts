import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { errorMessage, UnreadableAnswer } from './api';

/** What a view knows of one answer: not read yet, read, or failed with the sentence to show. */
export type LoadState<T> =
  | { status: 'waiting' }
  | { status: 'read'; value: T }
  | { status: 'failed'; message: string; error: unknown };

/** What a load is handed while it runs. */
export interface Loading<T> {
  /** The answer on screen from an earlier load, if any. */
  earlier: T | undefined;
  /** Draws part of the answer while the rest is on its way; false once this load no longer counts. */
  show: (partial: T) => boolean;
  /** Whether this load still counts: false once the view has gone or a newer answer is on screen. */
  counts: () => boolean;
}

export interface LoadOptions<T> {
  /** What the load asks about: when it changes the load starts over, and answers about the earlier one are dropped. */
  key?: unknown;
  /** Loads only while true; turning false stops the poll and drops the answers still out, keeping what was read. */
  when?: boolean;
  /** Loads again this often while shown; a turn that finds a request still out sends nothing. */
  pollMs?: number;
  /** The poll counts its interval afresh from each change of this (a new link asked for). */
  pollFrom?: unknown;
  /** An answer that cannot be read takes the earlier one off the page, lest it be taken for this one's. */
  unreadableDrops?: boolean;
  /** Told of each whole answer that comes on screen, for a form that starts from it. */
  onRead?: (value: T) => void;
  /** Told when the load sent on showing (or on a new key) fails; a poll's failure is only in the state. */
  onFailure?: (error: unknown) => void;
}

export interface Load<T> {
  state: LoadState<T>;
  /** The newest answer read, kept through later failures; undefined until one is. */
  value: T | undefined;
  /** Whether the newest request is still out. */
  busy: boolean;
  /** Loads again now. Settles with this load's outcome, so a caller may tell a failure its own way. */
  reload: () => Promise<T>;
  /** Sends an action answered with the new record; its failure is the caller's and leaves the state as it was. */
  send: (call: () => Promise<T>) => Promise<T>;
}

type Kind = 'first' | 'poll' | 'reload' | 'send';

interface Held<T> {
  state: LoadState<T>;
  value: T | undefined;
  busy: boolean;
  /** The key the view last loaded for on its own, or IDLE while it loads nothing. */
  asked: unknown;
}

const IDLE = Symbol('idle');

/** Handed back once the page has gone: whoever waits for it is gone too. */
const never = <T>() => new Promise<T>(() => undefined);

/**
 * The one way a view loads: when it is shown (and whenever `key` changes), optionally every
 * `pollMs`, and again on `reload`. Requests are numbered; an answer older than the one on screen is
 * dropped, so a late answer never brings back what a newer one replaced, and nothing is touched or
 * sent once the view has gone. `load` may change between renders; the newest one is used.
 *
 * A handler's own outcome (a notice) set after the view has gone changes nothing, so handlers need
 * no check of their own; the reloads they ask for are not sent, and their promises never settle.
 */
export function useLoad<T>(load: (loading: Loading<T>) => Promise<T>, options: LoadOptions<T> = {}): Load<T> {
  const { key, when = true, pollMs, pollFrom, unreadableDrops = false, onRead, onFailure } = options;
  const [held, setHeld] = useState<Held<T>>(() => ({ state: { status: 'waiting' }, value: undefined, busy: when, asked: when ? key : IDLE }));
  const latest = useRef({ load, unreadableDrops, onRead, onFailure });
  // `shown`: mounted. `sent`: the newest ticket. `floor`: tickets up to it ask about an earlier key.
  // `applied`: the ticket on screen. `open`: the newest ticket while it is out. `out`: requests out.
  const run = useRef({ shown: false, sent: 0, floor: 0, applied: 0, open: 0, out: 0, value: undefined as T | undefined });

  useLayoutEffect(() => {
    latest.current = { load, unreadableDrops, onRead, onFailure };
  });

  const request = useCallback((call: (loading: Loading<T>) => Promise<T>, kind: Kind): Promise<T> => {
    const r = run.current;
    if (!r.shown) return never();
    const ticket = ++r.sent;
    r.open = ticket;
    r.out += 1;
    const publish = (next?: Partial<Held<T>>) =>
      setHeld((h) => {
        const busy = r.open !== 0;
        return next || h.busy !== busy ? { ...h, ...next, busy } : h;
      });
    const counts = () => r.shown && ticket > r.floor && ticket >= r.applied;
    const apply = (value: T) => {
      r.applied = ticket;
      r.value = value;
      publish({ state: { status: 'read', value }, value });
    };
    const settle = () => {
      r.out -= 1;
      if (r.open === ticket) r.open = 0;
    };
    publish();
    const show = (partial: T) => {
      if (!counts()) return false;
      apply(partial);
      return true;
    };
    let answered: Promise<T>;
    try {
      answered = call({ earlier: r.value, show, counts });
    } catch (error) {
      // A call that refuses before sending (a name that cannot be sent) fails like any other.
      answered = Promise.reject(error);
    }
    return answered.then(
      (answer) => {
        settle();
        if (!r.shown) return never<T>();
        if (counts()) {
          apply(answer);
          latest.current.onRead?.(answer);
        } else publish();
        return answer;
      },
      (error: unknown) => {
        settle();
        if (!r.shown) return never<T>();
        if (kind !== 'send' && counts()) {
          r.applied = ticket;
          const state: LoadState<T> = { status: 'failed', message: errorMessage(error), error };
          if (latest.current.unreadableDrops && error instanceof UnreadableAnswer) {
            r.value = undefined;
            publish({ state, value: undefined });
          } else publish({ state });
          if (kind === 'first') latest.current.onFailure?.(error);
        } else publish();
        throw error;
      },
    );
  }, []);

  useEffect(() => {
    const r = run.current;
    r.shown = true;
    return () => {
      r.shown = false;
    };
  }, []);

  useEffect(() => {
    const r = run.current;
    // Whatever is still out asks about an earlier key, or about a time the view no longer loads.
    r.floor = r.sent;
    r.open = 0;
    const asked = when ? key : IDLE;
    setHeld((h) => (!h.busy && Object.is(h.asked, asked) ? h : { ...h, busy: false, asked }));
    if (when) request(latest.current.load, 'first').catch(() => undefined);
  }, [when, key, request]);

  useEffect(() => {
    if (!when || !pollMs) return;
    const r = run.current;
    const timer = setInterval(() => {
      if (r.out === 0) request(latest.current.load, 'poll').catch(() => undefined);
    }, pollMs);
    return () => clearInterval(timer);
  }, [when, key, pollMs, pollFrom, request]);

  const reload = useCallback(() => request(latest.current.load, 'reload'), [request]);
  const send = useCallback((call: () => Promise<T>) => request(call, 'send'), [request]);
  // From the render that brings a new key until its load is sent, the view is already waiting for it.
  const busy = held.busy || !Object.is(held.asked, when ? key : IDLE);
  return { state: held.state, value: held.value, busy, reload, send };
}
