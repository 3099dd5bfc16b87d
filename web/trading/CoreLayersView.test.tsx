import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { CoreReasoning } from '../../contract';
import { CoreLayersView } from './CoreLayersView';

function core(changes: Partial<CoreReasoning> = {}): CoreReasoning {
  return { layers: [], factors: {}, entry: false, exit: false, ...changes };
}

const rows = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('.layer')];

describe('layers', () => {
  it('a record with no layers still closes with the risk engine, numbered 1 and passed', () => {
    const { container } = render(<CoreLayersView core={core()} />);
    const [only, ...rest] = rows(container);
    expect(rest).toEqual([]);
    expect(only).toHaveClass('layer', 'pass');
    expect(within(only!).getByText('1. Risk engine').tagName).toBe('B');
    expect(only).toHaveTextContent('✓');
    expect(only).toHaveTextContent(
      'independent: checks size, exposure, concentration, volatility and loss limits at order time, and can reject',
    );
  });

  it('numbers every layer in order, marks failures with ×, and numbers the risk engine after them', () => {
    const { container } = render(
      <CoreLayersView
        core={core({
          layers: [
            { layer: 'Trend', passed: true, detail: 'close above the 200-day average' },
            { layer: 'Statistics', passed: false, detail: 't = 0.4' },
            { layer: 'Factor score', passed: false, detail: 'score -0.10' },
            { layer: 'Agreement', passed: true, detail: '3 of 3' },
          ],
        })}
      />,
    );
    const shown = rows(container).map((row) => [
      row.className,
      row.querySelector('.ic')?.textContent,
      row.querySelector('b')?.textContent,
      row.querySelector('.d')?.textContent,
    ]);
    expect(shown).toEqual([
      ['layer pass', '✓', '1. Trend', 'close above the 200-day average'],
      ['layer', '×', '2. Statistics', 't = 0.4'],
      ['layer', '×', '3. Factor score', 'score -0.10'],
      ['layer pass', '✓', '4. Agreement', '3 of 3'],
      ['layer pass', '✓', '5. Risk engine', expect.stringMatching(/^independent: /)],
    ]);
  });
});

describe('factor bars', () => {
  it.each([
    { value: null, text: 'n/a', cls: '', left: '50%', width: '0%', colour: 'var(--good)' },
    { value: 0, text: '0.00', cls: '', left: '50%', width: '0%', colour: 'var(--good)' },
    { value: 0.5, text: '0.50', cls: 'up', left: '50%', width: '25%', colour: 'var(--good)' },
    { value: -1, text: '-1.00', cls: 'down', left: '0%', width: '50%', colour: 'var(--bad)' },
    { value: -0.37, text: '-0.37', cls: 'down', left: '31.5%', width: '18.5%', colour: 'var(--bad)' },
    { value: 1.5, text: '1.50', cls: 'up', left: '50%', width: '50%', colour: 'var(--good)' },
    { value: -2, text: '-2.00', cls: 'down', left: '0%', width: '50%', colour: 'var(--bad)' },
  ])('a value of $value reads $text and fills $width from $left', ({ value, text, cls, left, width, colour }) => {
    const { container } = render(<CoreLayersView core={core({ factors: { momentum: { value, weight: 0.25 } } })} />);
    const factor = container.querySelector<HTMLElement>('.factor')!;
    const figure = within(factor).getByText(text);
    expect(figure.tagName).toBe('B');
    expect(figure.className).toBe(cls);
    const fill = factor.querySelector<HTMLElement>('.fbar > i')!;
    expect(fill.style.left).toBe(left);
    expect(fill.style.width).toBe(width);
    expect(fill.style.background).toBe(colour);
  });

  it('labels each factor with its weight and keeps the map order', () => {
    const { container } = render(
      <CoreLayersView
        core={core({ factors: { zeta: { value: 0.1, weight: 0.3 }, alpha: { value: -0.2, weight: 0.15 }, mid: { value: null, weight: 1 } } })}
      />,
    );
    const labels = [...container.querySelectorAll('.factor > span:first-child')].map((s) => s.textContent);
    expect(labels).toEqual(['zeta ×0.3', 'alpha ×0.15', 'mid ×1']);
    expect(screen.getByText('×0.15')).toHaveClass('fine');
  });
});
