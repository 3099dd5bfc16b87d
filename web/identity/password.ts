export const MIN_PASSWORD_LENGTH = 12;

/**
 * Browsers flag `minLength` only for typed values; a custom message also stops a
 * pasted or filled-in short password before anything is sent.
 */
export function checkPasswordLength(input: HTMLInputElement): void {
  const short = input.value.length > 0 && input.value.length < MIN_PASSWORD_LENGTH;
  input.setCustomValidity(short ? `Use at least ${MIN_PASSWORD_LENGTH} characters.` : '');
}
