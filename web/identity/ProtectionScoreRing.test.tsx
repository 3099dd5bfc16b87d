import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ProtectionScoreRing } from './ProtectionScoreRing';

describe('protection score ring', () => {
  it.each([
    [100, 'var(--good)'],
    [80, 'var(--good)'],
    [79, 'var(--warn)'],
    [55, 'var(--warn)'],
    [54, 'var(--bad)'],
    [0, 'var(--bad)'],
  ])('a score of %i draws the arc in %s', (score, colour) => {
    const { container } = render(<ProtectionScoreRing score={score} />);
    const arc = container.querySelectorAll('circle')[1];
    expect(arc).toHaveAttribute('stroke', colour);
  });

  it('names the score for assistive technology and shows it in the middle', () => {
    render(<ProtectionScoreRing score={72} />);
    const ring = screen.getByRole('img', { name: 'Protection score 72 out of 100' });
    expect(ring).toHaveTextContent('72');
  });

  it('fills the arc in proportion to the score', () => {
    const { container } = render(<ProtectionScoreRing score={50} />);
    const [filled, whole] = (container.querySelectorAll('circle')[1]?.getAttribute('stroke-dasharray') ?? '')
      .split(' ')
      .map(Number);
    expect(filled).toBeCloseTo(Math.PI * 44, 5);
    expect(whole).toBeCloseTo(2 * Math.PI * 44, 5);
  });
});
