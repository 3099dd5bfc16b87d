import { focusOnMount } from '../core/focus';
import { checkPasswordLength, MIN_PASSWORD_LENGTH } from './password';

interface FieldProps {
  value: string;
  onChange: (value: string) => void;
}

/** The address field that opens the signed-out forms. */
export function EmailField({ value, onChange, autoComplete }: FieldProps & { autoComplete: 'email' | 'username' }) {
  return (
    <label>
      Email
      <input
        type="email"
        required
        ref={focusOnMount}
        autoComplete={autoComplete}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

interface PasswordFieldProps extends FieldProps {
  label: string;
  autoComplete: 'current-password' | 'new-password';
  autoFocus?: boolean;
}

/** A password the account signs in with, held to the minimum length however it was entered. */
export function PasswordField({ label, value, onChange, autoComplete, autoFocus }: PasswordFieldProps) {
  return (
    <label>
      {label}
      <input
        type="password"
        required
        ref={autoFocus ? focusOnMount : undefined}
        minLength={MIN_PASSWORD_LENGTH}
        autoComplete={autoComplete}
        value={value}
        onChange={(e) => {
          checkPasswordLength(e.currentTarget);
          onChange(e.target.value);
        }}
      />
    </label>
  );
}
