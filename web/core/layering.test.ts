// Which way imports run, and where service paths are written. Read from the sources, so a page
// that writes its own path or a feature that imports its composer fails here before review.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

function sources(folder: string): string[] {
  return readdirSync(join(root, folder), { recursive: true, encoding: 'utf8' })
    .filter((name) => /\.(ts|tsx)$/.test(name))
    .map((name) => join(folder, name));
}

const isTest = (file: string) => /\.test\.tsx?$/.test(file) || file.startsWith('web/testing/');

/** Every module path a file imports, resolved against the repository root. */
function importsOf(file: string): string[] {
  const text = readFileSync(join(root, file), 'utf8');
  return [...text.matchAll(/(?:from|import)\s*\(?\s*'(\.[^']+)'/g)].map((m) =>
    relative(root, resolve(root, dirname(file), m[1] ?? '')),
  );
}

const FEATURES = ['web/identity', 'web/trading', 'web/research', 'web/operator'];
// Modules that compose several features' pages.
const COMPOSERS = ['web/core/pages', 'web/core/SettingsPage', 'web/core/AppShell', 'web/main'];

describe('layering', () => {
  it('no feature imports a module that composes pages', () => {
    const offending = FEATURES.flatMap(sources).flatMap((file) =>
      importsOf(file)
        .filter((target) => COMPOSERS.includes(target.replace(/\.tsx?$/, '')))
        .map((target) => `${file} -> ${target}`),
    );
    expect(offending).toEqual([]);
  });

  it.each([
    ['web', 'service'],
    ['service', 'web'],
  ])('nothing under %s/ imports from %s/', (from, to) => {
    const offending = sources(from).flatMap((file) =>
      importsOf(file)
        .filter((target) => target === to || target.startsWith(`${to}/`))
        .map((target) => `${file} -> ${target}`),
    );
    expect(offending).toEqual([]);
  });

  it('service paths are written only in the feature api modules and the client', () => {
    const writers = sources('web').filter(
      (file) => !isTest(file) && !file.endsWith('/api.ts') && readFileSync(join(root, file), 'utf8').includes('/api/v1/'),
    );
    expect(writers).toEqual([]);
  });
});
