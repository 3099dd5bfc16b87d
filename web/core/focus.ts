/**
 * A ref that puts the caret in a field as it appears. The `autofocus` attribute alone is honoured
 * only once per document, so a field shown later (a code step, a dialog) is focused here.
 */
export function focusOnMount(element: HTMLElement | null): void {
  element?.focus();
}
