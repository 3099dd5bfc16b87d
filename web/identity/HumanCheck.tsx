export interface HumanCheckProps {
  onToken: (token: string) => void;
  resetKey?: number;
}

/**
 * The slot where a human-check widget would sit. No provider is loaded in this
 * application, so it draws nothing and never yields a token; the screens still
 * wire it up so that a token, if one ever came, would travel with their calls.
 */
export function HumanCheck(_props: HumanCheckProps): null {
  return null;
}
