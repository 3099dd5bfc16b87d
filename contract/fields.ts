// The kinds of field the records are made of. A schema's input is what the service may send: as
// much as the pages can draw. Its output is what the pages read, with a missing part already in
// the form the views draw as missing: an empty text, an empty list or map, "no" for a flag, and NaN
// for a number (every formatter shows it as "n/a"). So the records keep their shapes for the stand-in,
// which builds them, while the pages meet every answer the records allow. What a view cannot be drawn
// without stays required: an answer without it is unreadable rather than drawn as something it
// does not say (an empty body is no list of nothing).
import * as v from 'valibot';

/** An identifier the service puts into paths as it sent it. */
export const id = v.union([v.string(), v.number()]);

/** A text drawn as empty when the service leaves it out or sends null. */
export const blank = v.nullish(v.string(), '');

/** A part the record lets the service leave out; null reads as left out. The view words its absence itself. */
export function maybe<T extends v.GenericSchema>(schema: T) {
  return v.pipe(
    v.nullish(schema),
    v.transform((x) => x ?? undefined),
  );
}

/** A text the record lets the service leave out. */
export const maybeText = maybe(v.string());

/** A number the view draws as "n/a" when it is missing or null. */
export const figure = v.pipe(
  v.nullish(v.number(), null),
  v.transform((x) => x ?? Number.NaN),
);

/** A number the record allows to be null ("no value"); missing reads as null too. */
export const figureOrNull = v.nullish(v.number(), null);

/** A number the record lets the service leave out. */
export const maybeFigure = maybe(v.number());

/** A number the record allows to be missing or null, both meaning "none". */
export const noneFigure = v.nullish(v.number());

/** A text the record allows to be missing or null, both meaning "none". */
export const noneText = v.nullish(v.string());

/** A flag that means "no" unless the service says yes. */
export const flag = v.nullish(v.boolean(), false);

/** A list drawn as empty when the service leaves it out. */
export function listOf<T extends v.GenericSchema>(item: T) {
  return v.nullish(v.array(item), []);
}

/** A map drawn as empty when the service leaves it out; its entries keep the service's order. */
export function mapOf<T extends v.GenericSchema>(value: T) {
  return v.nullish(v.record(v.string(), value), {});
}

/** A list of texts. */
export const texts = v.array(v.string());
