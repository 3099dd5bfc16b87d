import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';

export interface DialogSubmit {
  busy: boolean;
  error: string;
  /** Sends once; a press while a send is out does nothing. A failure (a cancelled confirmation too) stays in the dialog. */
  submit: (send: () => Promise<unknown>) => Promise<void>;
}

/** The one send of a dialog that changes the account: guarded against a double press, then `onDone`. */
export function useDialogSubmit(onDone: () => void): DialogSubmit {
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  // The state flag is read from the last render; two presses in one moment both see it false.
  const sending = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  async function submit(send: () => Promise<unknown>): Promise<void> {
    if (sending.current) return;
    sending.current = true;
    setError('');
    setBusy(true);
    try {
      await send();
    } catch (failure) {
      sending.current = false;
      if (mounted.current) {
        setError(errorMessage(failure));
        setBusy(false);
      }
      return;
    }
    sending.current = false;
    if (mounted.current) setBusy(false);
    onDone();
  }

  return { busy, error, submit };
}
