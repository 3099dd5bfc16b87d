import { toneClass, toneLabel } from './newsFormat';

/** A coloured dot for a tone score, named in words for readers that cannot see colour. */
export function ToneDot({ score }: { score: number }) {
  const tone = toneClass(score);
  return <span className={tone ? `dot ${tone}` : 'dot'} role="img" aria-label={`Tone: ${toneLabel(score)}`} />;
}
