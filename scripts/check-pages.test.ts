import { mkdtemp, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { pageProblems, STYLE_NONCE } from './check-pages';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const pagesDir = path.join(repo, 'web', 'pages');

const head = (extra = '') =>
  `<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>t</title>${extra}</head>`;
const page = (body: string, extra = '') => `${head(extra)}<body>${body}</body></html>`;
const marked = `<style nonce="${STYLE_NONCE}">body{color:red}</style>`;

async function listPages(dir: string, prefix = ''): Promise<string[]> {
  const out: string[] = [];
  for (const e of await readdir(dir, { withFileTypes: true })) {
    const rel = `${prefix}/${e.name}`;
    if (e.isDirectory()) out.push(...(await listPages(path.join(dir, e.name), rel)));
    else out.push(rel);
  }
  return out;
}

describe('page rules', () => {
  it.each([
    ['a style attribute', page('<p style="color:red">x</p>'), 'style attribute on <p>'],
    ['a style attribute on inline SVG', page('<svg><path style="fill:red" d="M0 0"/></svg>'), 'style attribute on <path>'],
    ['an inline script', page('<script>alert(1)</script>'), 'script element'],
    ['an external script', page('<script src="/x.js"></script>'), 'script element'],
    ['a script inside SVG', page('<svg><script>alert(1)</script></svg>'), 'script element'],
    ['a script inside a template', page('<template><script>alert(1)</script></template>'), 'script element'],
    ['an event handler attribute', page('<img src="a.png" alt="" onerror="x()">'), 'event handler attribute onerror'],
    ['an upper-case event handler', page('<body><a href="#" ONCLICK="x()">x</a></body>'), 'event handler attribute onclick'],
    ['a javascript: link', page('<a href="javascript:alert(1)">x</a>'), 'javascript: URL in href'],
    ['a javascript: link hidden by entities and blanks', page('<a href=" jav&#x61;&#9;script:x()">x</a>'), 'javascript: URL'],
    ['a javascript: refresh', page('', '<meta http-equiv="refresh" content="0; url=javascript:x()">'), 'javascript: URL in content'],
    ['the placeholder in the text', page(`<p>${STYLE_NONCE}</p>`, marked), 'outside its style element'],
    ['the placeholder on another element', page('', `<link rel="stylesheet" href="a.css" nonce="${STYLE_NONCE}">`), 'outside its style element'],
    ['two marked style elements', page('', marked + marked), 'style elements marked'],
    ['the script placeholder', page(`<p>__SHELL_SCRIPT_NONCE__</p>`), '__SHELL_SCRIPT_NONCE__'],
    ['an unmarked style beside a marked one', page('', `${marked}<style>p{}</style>`), 'style element without the nonce'],
  ])('refuses a page with %s', (_name, html, problem) => {
    expect(pageProblems(html).join('\n')).toContain(problem);
  });

  it.each([
    ['one marked style element', page('<p class="x">x</p>', marked)],
    ['a linked sheet and a plain style element', page('<p>x</p>', '<link rel="stylesheet" href="site.css?v=2"><style>p{}</style>')],
    ['SVG presentation attributes and ordinary links', page('<svg width="4"><path fill="#fff" d="M0 0"/></svg><a href="/">home</a>')],
    ['prose that mentions the rules', page('<p>Pages use no style="" and no onclick; see javascript: docs.</p>')],
  ])('accepts a page with %s', (_name, html) => {
    expect(pageProblems(html)).toEqual([]);
  });

  it('lets only the start page load its bundle as an external module script', () => {
    const start = page('<div id="root"></div>', '<script type="module" crossorigin src="/assets/index-x.js"></script>');
    expect(pageProblems(start, { startPage: true })).toEqual([]);
    expect(pageProblems(start)).not.toEqual([]);
    const inline = page('', '<script type="module">import "/x.js"</script>');
    expect(pageProblems(inline, { startPage: true })).not.toEqual([]);
    const classic = page('', '<script src="/x.js"></script>');
    expect(pageProblems(classic, { startPage: true })).not.toEqual([]);
  });
});

describe('the stored pages', () => {
  it('every page of the set keeps the rules', async () => {
    const files = (await listPages(pagesDir)).filter((f) => f.endsWith('.html'));
    expect(files.length).toBeGreaterThan(0);
    for (const file of files) {
      expect([file, pageProblems(await readFile(path.join(pagesDir, file), 'utf8'))]).toEqual([file, []]);
    }
    const start = await readFile(path.join(repo, 'web', 'index.html'), 'utf8');
    expect(pageProblems(start, { startPage: true })).toEqual([]);
  });

  it.each([
    ['/setup.html', 1],
    ['/api-keys.html', 1],
    ['/legal/terms.html', 0],
    ['/legal/risk.html', 0],
    ['/legal/privacy.html', 0],
  ])('%s has %i style element(s) marked for a nonce and no other', async (file, n) => {
    const html = await readFile(path.join(pagesDir, file), 'utf8');
    expect(html.split(STYLE_NONCE).length - 1).toBe(n);
    expect(html.match(/<style\b/g)?.length ?? 0).toBe(n);
  });

  it('outside links open in a new window without opener or referrer', async () => {
    const files = (await listPages(pagesDir)).filter((f) => f.endsWith('.html'));
    const links: string[] = [];
    for (const file of files) {
      const html = await readFile(path.join(pagesDir, file), 'utf8');
      for (const m of html.matchAll(/<a\b[^>]*>/g)) {
        const tag = m[0];
        if (!/href="https?:/.test(tag)) continue;
        links.push(tag);
        expect(tag, `${file}: ${tag}`).toMatch(/target="_blank"/);
        expect(tag, `${file}: ${tag}`).toMatch(/rel="noopener noreferrer"/);
      }
    }
    expect(links.length).toBeGreaterThan(0);
  });

  it('every same-origin reference names a file the build packs', async () => {
    const pages = await listPages(pagesDir);
    const packed = new Set([...pages, '/', '/favicon.svg', '/legal/favicon.svg']);
    for (const file of pages.filter((f) => f.endsWith('.html'))) {
      const html = await readFile(path.join(pagesDir, file), 'utf8');
      for (const m of html.matchAll(/\s(?:href|src)="([^"]+)"/g)) {
        const url = new URL(m[1]!, `http://app.local${file}`);
        if (url.origin !== 'http://app.local') continue;
        expect(packed, `${file} -> ${m[1]}`).toContain(url.pathname);
      }
    }
  });
});

describe('static page build step', () => {
  let dir = '';
  afterEach(async () => {
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  async function project(pages: Record<string, string>, index = page('<div id="root"></div>')) {
    dir = await mkdtemp(path.join(tmpdir(), 'pages-'));
    await writeFile(path.join(dir, 'index.html'), index);
    await mkdir(path.join(dir, 'public'));
    await writeFile(path.join(dir, 'public', 'favicon.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>\n');
    for (const [rel, text] of Object.entries(pages)) {
      await mkdir(path.dirname(path.join(dir, 'pages', rel)), { recursive: true });
      await writeFile(path.join(dir, 'pages', rel), text);
    }
    // Vite's bundler cannot start inside the jsdom test environment, so the build runs in its own process.
    await writeFile(
      path.join(dir, 'vite.config.ts'),
      `import { staticPages } from ${JSON.stringify(path.join(repo, 'scripts', 'check-pages.ts'))};\n` +
        `export default { root: ${JSON.stringify(dir)}, logLevel: 'error', plugins: [staticPages()], ` +
        `build: { outDir: 'out', emptyOutDir: true } };\n`,
    );
    const vite = path.join(repo, 'node_modules', 'vite', 'bin', 'vite.js');
    return () => promisify(execFile)(process.execPath, [vite, 'build', '--config', path.join(dir, 'vite.config.ts')], { cwd: dir });
  }

  it('copies the pages byte for byte and the legal icon from the public favicon', { timeout: 60_000 }, async () => {
    const guide = `${head(marked)}<body><p class="a">  spacing kept  </p></body></html>`;
    const sheet = 'p { color: red }\n';
    await (await project({ 'setup.html': guide, 'legal/site.css': sheet }))();
    const out = path.join(dir, 'out');
    expect(await readFile(path.join(out, 'setup.html'), 'utf8')).toBe(guide);
    expect(await readFile(path.join(out, 'legal', 'site.css'), 'utf8')).toBe(sheet);
    expect(await readFile(path.join(out, 'legal', 'favicon.svg'))).toEqual(
      await readFile(path.join(dir, 'public', 'favicon.svg')),
    );
  });

  it.each([
    ['a static page', { 'legal/bad.html': page('<p style="color:red">x</p>') }, undefined, /legal\/bad\.html: style attribute on <p>/],
    ['the start page', { 'setup.html': page('<p>ok</p>') }, page('<div id="root"></div><script>boot()</script>'), /index\.html: script element/],
  ])('refuses to build when %s breaks the rules', { timeout: 60_000 }, async (_name, pages, index, message) => {
    const run = await project(pages, index);
    await expect(run()).rejects.toThrow(message);
  });
});
