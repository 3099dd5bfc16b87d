import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { KpiTile } from './KpiTile';

function tile(ui: React.ReactElement) {
  const { container } = render(ui);
  return container.querySelector('.kpi') as HTMLElement;
}

describe('KpiTile', () => {
  it('shows the label with a tooltip and the value with its colour class', () => {
    const el = tile(<KpiTile label="Total return over the whole period" value="+12.3%" cls="up" />);
    const label = el.querySelector('.l');
    expect(label).toHaveTextContent('Total return over the whole period');
    expect(label).toHaveAttribute('title', 'Total return over the whole period');
    expect(el.querySelector('.v')).toHaveClass('v', 'up');
    expect(el.querySelector('.v')).toHaveTextContent('+12.3%');
  });

  it('has two lines when the sub-line is left out', () => {
    const el = tile(<KpiTile label="Trades" value={42} />);
    expect(el.children).toHaveLength(2);
    expect(el.querySelector('.v')?.className).toBe('v');
  });

  it('keeps an empty third line when the sub-line is null', () => {
    const el = tile(<KpiTile label="Trades" value={42} sub={null} />);
    expect(el.children).toHaveLength(3);
    expect(el.querySelector('.s')).toBeEmptyDOMElement();
  });

  it('shows a given sub-line', () => {
    const el = tile(<KpiTile label="Equity" value="$1,000.00" sub="since start" />);
    expect(el.querySelector('.s')).toHaveTextContent('since start');
  });
});
