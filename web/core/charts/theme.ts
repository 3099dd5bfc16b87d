import { ColorType, LineStyle, createChart } from 'lightweight-charts';
import type { IChartApi } from 'lightweight-charts';
import { displayLocale } from '../format';

// Six digits: the kit appends alpha digits, and "#888" + "55" is no colour at all.
const UNSET_COLOUR = '#888888';

/** Palette custom properties, in the order series take them. */
export const CHART_PALETTE = ['--c1', '--c2', '--c3', '--c4', '--c5', '--c6', '--c7'] as const;

/** A custom property of the root element as the theme currently sets it. */
export function cssVar(name: string): string {
  let value = '';
  try {
    value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  } catch {
    value = '';
  }
  return value || UNSET_COLOUR;
}

const HEX6 = /^#[0-9a-f]{6}$/i;
const HEX3 = /^#[0-9a-f]{3}$/i;

/**
 * A translucent form of a colour, made by appending two hex alpha digits. A colour that is
 * not hex is returned opaque rather than turned into text the chart library rejects.
 */
export function withAlpha(colour: string, alpha: string): string {
  if (HEX6.test(colour)) return colour + alpha;
  if (HEX3.test(colour)) {
    const [r, g, b] = colour.slice(1);
    return `#${r}${r}${g}${g}${b}${b}${alpha}`;
  }
  return colour;
}

/** A chart in the container, coloured from the theme in force right now. */
export function createThemedChart(container: HTMLElement, height: number): IChartApi {
  const line2 = cssVar('--line2');
  const grid = cssVar('--grid');
  return createChart(container, {
    height,
    autoSize: true,
    layout: {
      background: { type: ColorType.Solid, color: 'transparent' },
      textColor: cssVar('--muted'),
      fontFamily: 'Inter, system-ui, Segoe UI, sans-serif',
      fontSize: 11,
    },
    grid: {
      vertLines: { color: grid },
      horzLines: { color: grid },
    },
    rightPriceScale: { borderVisible: false },
    timeScale: { borderVisible: false },
    crosshair: {
      vertLine: { color: line2, style: LineStyle.Dashed },
      horzLine: { color: line2, style: LineStyle.Dashed },
    },
    // The library's own default is navigator.language, which some platforms report as no valid
    // tag ("C"): every paint then throws. The figures' locale is always valid and keeps the axis
    // and the figures beside the chart in one language.
    localization: { locale: displayLocale() },
  });
}
