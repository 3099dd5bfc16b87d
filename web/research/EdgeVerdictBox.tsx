import type { EdgeVerdict } from '../../contract';

const HEADLINES: Record<string, string> = {
  evidence: 'Statistical evidence of an edge on this sample',
  weak: 'Weak evidence',
  none: 'No evidence of an edge',
};

/** The service's verdict on whether a result is more than luck, framed in the colour of its level. */
export function EdgeVerdictBox({ v }: { v: EdgeVerdict }) {
  const { level, reasons } = v;
  const headline = Object.hasOwn(HEADLINES, level) ? HEADLINES[level] : undefined;
  return (
    <div className={level ? `verdict ${level}` : 'verdict'}>
      {headline && <b>{headline}</b>}
      <div>{v.summary}</div>
      {reasons.length > 0 && (
        <ul>
          {reasons.map((reason, i) => (
            <li key={i}>{reason}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
