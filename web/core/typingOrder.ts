// WebKit passes the page each key only once the page has taken the one before, but a click at once,
// so keys typed just before a click can arrive after it, in whatever the click focused: "TECH" typed
// into one field and a click into the next gave "T" and "ECH". Every event carries the time it
// happened, so a key from before the last press goes back to the field that had the focus then.

type TextField = HTMLInputElement | HTMLTextAreaElement;

const TYPED_INPUTS = new Set(['text', 'search', 'email', 'password', 'tel', 'url', 'number']);

function textField(element: Element | null): TextField | null {
  if (element instanceof HTMLTextAreaElement) return element;
  if (element instanceof HTMLInputElement && TYPED_INPUTS.has(element.type)) return element;
  return null;
}

/** The edit a key makes in a text field: the text it types, "" for a deletion, null for none. */
function editOf(event: KeyboardEvent): string | null {
  if (event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return null;
  if (event.key === 'Backspace') return '';
  return [...event.key].length === 1 ? event.key : null;
}

/** Makes the edit in the field as typing would, and tells the page's handlers about it. */
function typeInto(field: TextField, text: string): void {
  const value = field.value;
  let start: number | null = null;
  let end: number | null = null;
  try {
    start = field.selectionStart;
    end = field.selectionEnd;
  } catch {
    // Some input types have no caret to read: the edit goes at the end.
  }
  start ??= value.length;
  end ??= value.length;
  if (text === '' && start === end) start = Math.max(0, start - 1);
  if (text !== '' && field.maxLength >= 0 && value.length - (end - start) + text.length > field.maxLength) return;
  const next = value.slice(0, start) + text + value.slice(end);
  // The prototype's setter, so a framework that tracks the property sees the change.
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value')?.set?.call(field, next);
  field.dispatchEvent(
    new InputEvent('input', { bubbles: true, inputType: text === '' ? 'deleteContentBackward' : 'insertText', data: text || null }),
  );
}

/** Keeps keys typed before a click in the field they were typed into. Returns the undo. */
export function keepTypedKeysInTheirField(doc: Document): () => void {
  let press: { at: number; field: TextField | null } | null = null;

  const onPress = (event: MouseEvent) => {
    // Still the field typed in: the focus moves only after the press has been handled.
    press = { at: event.timeStamp, field: textField(doc.activeElement) };
  };
  const onKey = (event: KeyboardEvent) => {
    const field = press?.field;
    if (!press || !field || event.timeStamp >= press.at || event.target === field || !field.isConnected) return;
    const edit = editOf(event);
    if (edit === null) return;
    event.preventDefault();
    typeInto(field, edit);
  };

  doc.addEventListener('mousedown', onPress, true);
  doc.addEventListener('keydown', onKey, true);
  return () => {
    doc.removeEventListener('mousedown', onPress, true);
    doc.removeEventListener('keydown', onKey, true);
  };
}
