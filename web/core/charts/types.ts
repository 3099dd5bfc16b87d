// Inputs of the chart kit. Pages hand these over exactly as the service sent them.

/** A chart time: a yyyy-mm-dd date text, or a UTC timestamp in seconds. */
export type ChartTime = string | number;

/** One daily bar of a price chart; every field but `t` may be missing. */
export interface ChartRow {
  t: string;
  o?: number | null;
  h?: number | null;
  l?: number | null;
  c?: number | null;
  v?: number | null;
  sma20?: number | null;
  sma50?: number | null;
  sma200?: number | null;
  bbu?: number | null;
  bbl?: number | null;
  rsi?: number | null;
  macd?: number | null;
  macds?: number | null;
}

export interface ChartPoint {
  t: ChartTime;
  v: number | null;
}

/** One line or area of a series chart. */
export interface ChartSeries {
  name: string;
  points: ChartPoint[];
  /** A custom-property name such as "--c7", or a #rrggbb colour; absent: the palette colour. */
  color?: string;
  area?: boolean;
  dashed?: boolean;
}

/** A trade marker on a price chart; any side but "buy" is drawn as a sale. */
export interface ChartMark {
  t: string;
  side: string;
  text?: string;
}

/** A horizontal level on a price chart; any kind but "support" is drawn as a resistance. */
export interface PriceLevel {
  price: number;
  kind: string;
}
