// What the walk reads in the page: function bodies run by the driver, each finding things the way a
// person sees them (labels, headings, button names) or measuring what is drawn.

export const BY_LABEL = `const [text, scope] = arguments;
  // A label's own words, without what its control shows (a list's options).
  const own = (l) => [...l.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.data).join('').trim();
  const label = [...(scope ?? document).querySelectorAll('label')].find((l) => own(l) === text);
  return label ? label.control : (scope ?? document).querySelector('[aria-label="' + CSS.escape(text) + '"]');`;

export const BUTTON = `const [name, scope] = arguments;
  return [...(scope ?? document).querySelectorAll('button')]
    .find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name) ?? null;`;

/** A usable button: present and not disabled. */
export const ENABLED_BUTTON = `const [name, scope] = arguments;
  const b = [...(scope ?? document).querySelectorAll('button')]
    .find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name);
  return b && !b.disabled ? b : null;`;

/** The first element matching the selector whose text is the given one (or matches it, given as /.../). */
export const WITH_TEXT = `const [selector, text, scope] = arguments;
  const wanted = text.startsWith('/') ? new RegExp(text.slice(1, -1)) : null;
  return [...(scope ?? document).querySelectorAll(selector)]
    .find((e) => (wanted ? wanted.test(e.textContent.trim()) : e.textContent.trim() === text)) ?? null;`;

export const NAV = `return document.querySelector('nav[aria-label="Main"]');`;
export const NAV_ENTRIES = `return [...document.querySelectorAll('nav[aria-label="Main"] button')].map((b) => b.textContent.trim());`;
export const CURRENT_ENTRY = `return document.querySelector('nav[aria-label="Main"] [aria-current="page"]')?.textContent.trim() ?? null;`;
export const SIDE_BAR = `return document.querySelector('nav[aria-label="Main"]')?.closest('aside') ?? null;`;
export const DIALOG = `return document.querySelector('[role="dialog"][aria-label="' + CSS.escape(arguments[0]) + '"]');`;

/** What the test build's recorder holds; null when the page has no recorder. */
export const PAGE_ERRORS = `return window.__pageErrors ? [...window.__pageErrors] : null;`;

export const SCROLL_TO_END = `window.scrollTo(0, document.documentElement.scrollHeight); return window.scrollY;`;
export const SCROLLED = `return window.scrollY;`;

/**
 * What a person would see as broken in the page's layout at this window size: a sideways scroll
 * of the whole page, a chip whose word breaks over lines, a drop-down list that cuts its chosen
 * text, a table cut at the edge of its box.
 */
export const LAYOUT_PROBLEMS = `const problems = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth) problems.push('the page scrolls sideways: ' + root.scrollWidth + ' px wide in ' + root.clientWidth + ' px');
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  for (const chip of document.querySelectorAll('.chip')) {
    if (!shown(chip)) continue;
    const walker = document.createTreeWalker(chip, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const word of node.data.matchAll(/\\S{2,}/g)) {
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (lines.size > 1) problems.push('the chip "' + chip.textContent.trim() + '" breaks "' + word[0] + '" over ' + lines.size + ' lines');
      }
    }
  }
  const measure = document.createElement('canvas').getContext('2d');
  for (const select of document.querySelectorAll('select')) {
    if (!shown(select) || select.clientWidth === 0) continue;
    const style = getComputedStyle(select);
    measure.font = style.fontStyle + ' ' + style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily;
    const text = select.selectedOptions[0]?.text ?? '';
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const needs = measure.measureText(text).width;
    if (needs > room + 0.5) problems.push('a drop-down list shows "' + text + '" (' + Math.ceil(needs) + ' px) in ' + Math.floor(room) + ' px');
  }
  for (const box of document.querySelectorAll('.scroll')) {
    if (!shown(box) || box.scrollWidth <= box.clientWidth + 1) continue;
    const heads = [...box.querySelectorAll('th')].filter((th) => th.getBoundingClientRect().right > box.getBoundingClientRect().right + 1);
    problems.push('a table is cut at the edge of its box' + (heads.length ? ' (' + heads.map((th) => '"' + th.textContent.trim() + '"').join(', ') + ')' : ''));
  }
  return problems;`;

/**
 * For each library chart in the page: its label and how many pixels of its plotting area hold
 * something other than the background and the grid (or a dotted guide line).
 */
export const CHART_PIXELS = `const token = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const plain = [rgb(token('--grid')), rgb(token('--line2'))];
  return [...document.querySelectorAll('main .lw')].map((box) => {
    const canvases = [...box.querySelectorAll('canvas')];
    const area = (c) => c.width * c.height;
    const largest = Math.max(0, ...canvases.map(area));
    let drawn = 0;
    for (const canvas of canvases) {
      if (largest === 0 || area(canvas) !== largest) continue;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] < 40) continue;
        if (plain.some((p) => Math.abs(p[0] - data[i]) + Math.abs(p[1] - data[i + 1]) + Math.abs(p[2] - data[i + 2]) < 24)) continue;
        drawn += 1;
      }
    }
    return { label: box.getAttribute('aria-label'), drawn };
  });`;

/**
 * Whether a money text is written the way the page's language writes US dollars: its digit
 * grouping, decimal mark and currency sign in their places. Returns the expected form on a mismatch.
 */
export const MONEY_IN_LANGUAGE = `const [text] = arguments;
  try {
    Intl.getCanonicalLocales(navigator.language);
  } catch {
    return 'no way to write money: the page\\'s language "' + navigator.language + '" is no language tag';
  }
  const escape = (s) => s.replace(/[.*+?^\${}()|[\\]\\\\]/g, '\\\\$&');
  const form = (amount) => {
    const parts = new Intl.NumberFormat(navigator.language, { style: 'currency', currency: 'USD', minimumFractionDigits: 2, maximumFractionDigits: 2 }).formatToParts(amount);
    let pattern = '';
    let inNumber = false;
    const group = parts.find((p) => p.type === 'group')?.value;
    for (const part of parts) {
      if (part.type === 'integer' || part.type === 'group') {
        if (!inNumber) pattern += group ? '\\\\d{1,3}(?:' + escape(group) + '\\\\d{3})*' : '\\\\d+';
        inNumber = true;
        continue;
      }
      inNumber = false;
      pattern += part.type === 'fraction' ? '\\\\d{2}' : escape(part.value);
    }
    return pattern;
  };
  const example = new Intl.NumberFormat(navigator.language, { style: 'currency', currency: 'USD' }).format(-1234567.5);
  return [form(1234567.5), form(-1234567.5)].some((p) => new RegExp('^' + p + '$').test(text)) ? null : example;`;
