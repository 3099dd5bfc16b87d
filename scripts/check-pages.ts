// Rules every stored page must keep, and the build step that packs the static pages.
//
// The shell serves pages with a policy that admits no inline script, and gives a page that marks
// its style element with the nonce placeholder a nonce, after which the browser drops inline
// style attributes. A page that breaks these rules would render unstyled or half-working inside
// the app, so the build refuses to pack it.
import { createRequire } from 'node:module';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Plugin } from 'vite';

export const STYLE_NONCE = '__SHELL_STYLE_NONCE__';
export const SCRIPT_NONCE = '__SHELL_SCRIPT_NONCE__';

export interface PageRules {
  // The start page loads the app's bundle: one external module script is allowed there, and only that.
  startPage?: boolean;
}

type Jsdom = new (html: string) => { window: { document: Document } };
let jsdom: Jsdom | undefined;

// Loaded on first use: the Vite config imports this module for every command, not only builds.
// jsdom ships no type declarations; the one constructor used here is typed by hand.
function parseHtml(html: string): Document {
  jsdom ??= (createRequire(import.meta.url)('jsdom') as { JSDOM: Jsdom }).JSDOM;
  return new jsdom(html).window.document;
}

// Every element of the document, including the inert content of template elements.
function allElements(root: ParentNode): Element[] {
  const out: Element[] = [];
  for (const el of Array.from(root.querySelectorAll('*'))) {
    out.push(el);
    if (el.localName === 'template' && 'content' in el) out.push(...allElements((el as HTMLTemplateElement).content));
  }
  return out;
}

function count(text: string, needle: string): number {
  return text.split(needle).length - 1;
}

// What a URL parser sees: tabs and newlines removed anywhere, controls and blanks trimmed in front.
function isJavascriptUrl(value: string): boolean {
  const cleaned = value.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  if (/^javascript:/i.test(cleaned)) return true;
  // A refresh target hides its URL after "url=".
  return /(^|[;,\s])url\s*=\s*['"]?\s*javascript:/i.test(cleaned);
}

function isAllowedEntryScript(el: Element): boolean {
  return el.getAttribute('type') === 'module' && !!el.getAttribute('src') && (el.textContent ?? '').trim() === '';
}

/** The rules a page breaks, one line each; empty when the page is fine. */
export function pageProblems(html: string, rules: PageRules = {}): string[] {
  const problems: string[] = [];
  const doc = parseHtml(html);
  const elements = allElements(doc);

  for (const el of elements) {
    const tag = `<${el.localName}>`;
    if (el.localName === 'script' && !(rules.startPage && isAllowedEntryScript(el))) {
      problems.push(`script element ${tag}`);
    }
    for (const attr of Array.from(el.attributes)) {
      const name = attr.name.toLowerCase();
      if (name === 'style') problems.push(`style attribute on ${tag}`);
      else if (name.startsWith('on')) problems.push(`event handler attribute ${name} on ${tag}`);
      if (isJavascriptUrl(attr.value)) problems.push(`javascript: URL in ${name} on ${tag}`);
    }
  }

  const styles = elements.filter((el) => el.localName === 'style');
  const marked = styles.filter((el) => el.getAttribute('nonce') === STYLE_NONCE);
  if (marked.length > 1) problems.push(`${marked.length} style elements marked with ${STYLE_NONCE}; one at most`);
  // The server replaces every occurrence, so any copy besides the marked one would leak a nonce.
  if (count(html, STYLE_NONCE) > marked.length) problems.push(`${STYLE_NONCE} outside its style element`);
  if (count(html, SCRIPT_NONCE) > 0) problems.push(`${SCRIPT_NONCE} in a page without scripts`);
  // Once a nonce stands in style-src the browser ignores every unmarked style element.
  if (marked.length > 0 && styles.length > marked.length) {
    problems.push(`style element without the nonce on a page that uses ${STYLE_NONCE}`);
  }
  return problems;
}

async function listFiles(dir: string, prefix = ''): Promise<string[]> {
  const out: string[] = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...(await listFiles(path.join(dir, entry.name), rel)));
    else if (entry.isFile()) out.push(rel);
  }
  return out.sort();
}

function report(file: string, problems: string[]): string {
  return `${file}: ${problems.join('; ')}`;
}

/**
 * Copies <root>/pages into the build output byte for byte (no bundling, no injected tags, no hashes),
 * with the legal folder's icon taken from the public favicon so the two can never differ.
 * Refuses to build when the start page or any static page breaks the page rules.
 */
export function staticPages(): Plugin {
  let pagesDir = '';
  let favicon = '';
  return {
    name: 'morlesk-static-pages',
    apply: 'build',
    configResolved(config) {
      pagesDir = path.join(config.root, 'pages');
      favicon = path.join(config.publicDir, 'favicon.svg');
    },
    transformIndexHtml: {
      // After Vite has written in the bundle's tags: check what will actually be served.
      order: 'post',
      handler(html, ctx) {
        const problems = pageProblems(html, { startPage: true });
        if (problems.length) throw new Error(report(ctx.filename, problems));
        return html;
      },
    },
    async generateBundle() {
      const failures: string[] = [];
      for (const rel of await listFiles(pagesDir)) {
        const bytes = await readFile(path.join(pagesDir, rel));
        if (rel.endsWith('.html')) {
          const problems = pageProblems(bytes.toString('utf8'));
          if (problems.length) failures.push(report(`pages/${rel}`, problems));
        }
        this.emitFile({ type: 'asset', fileName: rel, source: bytes });
      }
      if (failures.length) this.error(`pages that break the page rules:\n${failures.join('\n')}`);
      this.emitFile({ type: 'asset', fileName: 'legal/favicon.svg', source: await readFile(favicon) });
    },
  };
}
