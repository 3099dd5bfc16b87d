import { execFile } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { beforeAll, describe, expect, it } from 'vitest';

// The kit appends alpha digits to these, so each must stay #rrggbb after the build's minifier.
const CHART_TOKENS = ['--muted', '--grid', '--line2', '--good', '--bad', '--faint', '--panel2', '--c1', '--c2', '--c3', '--c4', '--c5', '--c6', '--c7'];

const root = `${resolve(dirname(fileURLToPath(import.meta.url)), '../../..')}/`;

// Builds the style sheet alone with the page build's own CSS settings (its page plugins left
// out) in a separate Node process: the bundler does not run inside the test's DOM environment.
const BUILD_SHEET = `
import { build, loadConfigFromFile } from 'vite';
const root = process.argv[1];
const loaded = await loadConfigFromFile({ command: 'build', mode: 'production' }, root + 'vite.config.ts');
const product = loaded?.config.build ?? {};
const out = await build({
  configFile: false,
  root: root + 'web',
  logLevel: 'silent',
  css: loaded?.config.css,
  build: {
    write: false,
    minify: product.minify,
    cssMinify: product.cssMinify,
    cssTarget: product.cssTarget,
    target: product.target,
    rollupOptions: { input: root + 'web/styles/index.css' },
  },
});
const css = out.output.filter((o) => o.type === 'asset' && o.fileName.endsWith('.css'));
if (css.length !== 1) throw new Error('expected one style sheet, got ' + css.length);
process.stdout.write(String(css[0].source));
`;

let sheet = '';

beforeAll(async () => {
  const { stdout } = await promisify(execFile)(process.execPath, ['--input-type=module', '-e', BUILD_SHEET, root], {
    cwd: root,
    maxBuffer: 16 * 1024 * 1024,
  });
  sheet = stdout;
}, 60_000);

function block(selector: RegExp): string {
  const m = selector.exec(sheet);
  expect(m, `no rule ${selector}`).not.toBeNull();
  const start = m!.index + m![0].length;
  return sheet.slice(start, sheet.indexOf('}', start));
}

function token(body: string, name: string): string | undefined {
  return new RegExp(`(?:^|;)\\s*${name}\\s*:\\s*([^;]*)`).exec(body)?.[1]?.trim();
}

describe('built style sheet', () => {
  it.each([
    ['dark', /:root\s*\{/],
    ['light', /:root\[data-theme=("?)light\1\]\s*\{/],
  ])('keeps every chart colour token of the %s theme as #rrggbb', (_theme, selector) => {
    const body = block(selector);
    const values = Object.fromEntries(CHART_TOKENS.map((name) => [name, token(body, name)]));
    const bad = Object.entries(values).filter(([, v]) => !/^#[0-9a-f]{6}$/i.test(v ?? ''));
    expect(bad).toEqual([]);
  });

  it('turns the light theme on only by the root attribute, never by the system preference', () => {
    expect(sheet).not.toMatch(/prefers-color-scheme/);
    const themeSelectors = sheet.match(/\[data-theme[^\]]*\]/g) ?? [];
    expect(new Set(themeSelectors.map((s) => s.replace(/"/g, '')))).toEqual(new Set(['[data-theme=light]']));
  });

  it('loads no font file, image or further sheet', () => {
    expect(sheet).not.toMatch(/url\(|@font-face|@import/);
  });
});

describe('source style sheet', () => {
  it('imports every area file into the one sheet, so none is left out of the build', () => {
    const index = readFileSync(`${root}web/styles/index.css`, 'utf8');
    const imported = [...index.matchAll(/@import '\.\/([^']+)';/g)].map((m) => m[1]);
    const areas = readdirSync(`${root}web/styles`).filter((name) => name.endsWith('.css') && name !== 'index.css');
    expect([...imported].sort()).toEqual(areas.sort());
  });

  it('matches the built one on the palette, so the minifier rewrote no colour', () => {
    const source = readFileSync(`${root}web/styles/tokens.css`, 'utf8');
    for (const name of CHART_TOKENS) {
      const inSource = source.match(new RegExp(`${name}:\\s*(#[0-9a-f]{6})`, 'gi'));
      const inBuilt = sheet.match(new RegExp(`${name}:\\s*(#[0-9a-f]{6})`, 'gi'));
      expect(inBuilt?.map((s) => s.replace(/\s/g, ''))).toEqual(inSource?.map((s) => s.replace(/\s/g, '')));
    }
  });
});
