import { scoreColour } from './SecurityCentre.logic';

const RADIUS = 44;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function ProtectionScoreRing({ score }: { score: number }) {
  const filled = (Math.min(Math.max(score, 0), 100) / 100) * CIRCUMFERENCE;
  return (
    <svg className="ring" viewBox="0 0 110 110" role="img" aria-label={`Protection score ${score} out of 100`}>
      <circle cx="55" cy="55" r={RADIUS} fill="none" stroke="var(--raised)" strokeWidth="10" />
      <circle
        cx="55"
        cy="55"
        r={RADIUS}
        fill="none"
        stroke={scoreColour(score)}
        strokeWidth="10"
        strokeLinecap="round"
        strokeDasharray={`${filled} ${CIRCUMFERENCE}`}
        transform="rotate(-90 55 55)"
      />
      <text x="55" y="60" textAnchor="middle" fill="var(--text)" fontSize="26" fontWeight="700">
        {score}
      </text>
    </svg>
  );
}
