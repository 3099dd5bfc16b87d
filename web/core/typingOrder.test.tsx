import { render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keepTypedKeysInTheirField } from './typingOrder';

/** Two controlled fields, as the pages have them; what their state holds is shown beside them. */
function Form() {
  const [name, setName] = useState('T');
  const [symbols, setSymbols] = useState('');
  return (
    <form>
      <input aria-label="Name" value={name} maxLength={6} onChange={(e) => setName(e.target.value)} />
      <input aria-label="Symbols" value={symbols} onChange={(e) => setSymbols(e.target.value)} />
      <output>{`${name}|${symbols}`}</output>
    </form>
  );
}

let undo: () => void;
let now = 1_000;

beforeEach(() => {
  // Event times come from the clock at the moment an event is made.
  vi.useFakeTimers({ toFake: ['Date'] });
  undo = keepTypedKeysInTheirField(document);
});

afterEach(() => {
  undo();
  vi.useRealTimers();
});

/** A key made (typed) now, to be handed to the page later. */
function typedNow(key: string, extra: KeyboardEventInit = {}): KeyboardEvent {
  vi.setSystemTime((now += 5));
  return new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra });
}

function clickNow(target: HTMLElement): void {
  vi.setSystemTime((now += 5));
  target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  target.focus();
}

function arrive(key: KeyboardEvent): boolean {
  return (document.activeElement ?? document.body).dispatchEvent(key);
}

describe('keys that arrive after a click they were typed before', () => {
  it('go to the field they were typed in, through its change handler', async () => {
    render(<Form />);
    const name = screen.getByRole('textbox', { name: 'Name' });
    const symbols = screen.getByRole('textbox', { name: 'Symbols' });
    name.focus();
    const late = ['E', 'C', 'H'].map((key) => typedNow(key));
    clickNow(symbols);
    expect(late.map(arrive)).toEqual([false, false, false]);
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('TECH|'));
    expect(symbols).toHaveValue('');
  });

  it('delete and type at the caret they left, within the field\'s length limit', async () => {
    render(<Form />);
    const name = screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement;
    name.focus();
    name.setSelectionRange(1, 1);
    const late = [typedNow('Backspace'), ...'ABCDEFGH'.split('').map((key) => typedNow(key))];
    clickNow(screen.getByRole('textbox', { name: 'Symbols' }));
    late.forEach(arrive);
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('ABCDEF|'));
  });

  it('stay where they arrive when typed after the click, or when they type no text', () => {
    render(<Form />);
    const name = screen.getByRole('textbox', { name: 'Name' });
    const symbols = screen.getByRole('textbox', { name: 'Symbols' });
    name.focus();
    const beforeButNoText = [typedNow('Enter'), typedNow('a', { ctrlKey: true }), typedNow('Shift')];
    clickNow(symbols);
    const after = typedNow('X');
    expect([...beforeButNoText, after].map(arrive)).toEqual([true, true, true, true]);
    expect(screen.getByRole('status')).toHaveTextContent('T|');
  });

  it('stay where they arrive when the click left the focus where it was', () => {
    render(<Form />);
    const name = screen.getByRole('textbox', { name: 'Name' });
    name.focus();
    const late = typedNow('E');
    clickNow(name);
    expect(arrive(late)).toBe(true);
  });
});
