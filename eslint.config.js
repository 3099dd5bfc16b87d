// Lint with the type checker's knowledge over the pages, the contract, the stand-in service, the
// end-to-end tests and the scripts. Only rules that catch faults; layout is nobody's business here.
import { defineConfig } from 'eslint/config';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Which way imports run. Every import in these folders is a relative path, so the path as written
// says where it lands; dynamic imports count too.
const importOf = (pattern, message) => ({
  selector: `:matches(ImportDeclaration, ExportNamedDeclaration, ExportAllDeclaration, ImportExpression) > Literal.source[value=${pattern}]`,
  message,
});
const PAGES_TO_SERVICE = importOf(String.raw`/^(\.\.\/)+service(\/|$)/`, 'The pages never import the stand-in service: what both need lives in contract/.');
const SERVICE_TO_PAGES = importOf(String.raw`/^(\.\.\/)+web(\/|$)/`, 'The stand-in service never imports the pages: what both need lives in contract/.');
const FEATURE_TO_COMPOSER = importOf(
  String.raw`/^(\.\.\/)+(core\/(pages|SettingsPage|AppShell)|main)(\.tsx?)?$/`,
  'A feature never imports a module that composes pages: the composer imports the feature.',
);
// A page never writes a service path: its feature's api.ts does, on the one client.
const SERVICE_PATH = '/\\/api\\/v1\\//';
const WRITES_A_PATH = ['Literal', 'TemplateElement[value.raw', 'JSXText'].map((node) => ({
  selector: node.includes('[') ? `${node}=${SERVICE_PATH}]` : `${node}[value=${SERVICE_PATH}]`,
  message: 'Service paths are written only in a feature api.ts and the client.',
}));

const FEATURES = ['identity', 'trading', 'research', 'operator'].map((name) => `web/${name}/**`);
const PATH_WRITERS = ['web/**/api.ts', 'web/**/*.test.{ts,tsx}', 'web/testing/**'];
const restrict = (files, ignores, ...rules) => ({ files, ignores, rules: { 'no-restricted-syntax': ['error', ...rules] } });

export default defineConfig(
  // What git ignores, and shell/, whose one script is a test fixture.
  { ignores: ['node_modules/', 'dist/', 'build/', 'build-*/', 'test-results/', '.cache/', '.tools/', 'shell/'] },
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  {
    files: ['**/*.{ts,tsx,mjs}'],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: {
        // The two browser-side benchmark helpers are plain modules outside the TypeScript project.
        projectService: { allowDefaultProject: ['scripts/bench/*.mjs'] },
        tsconfigRootDir: import.meta.dirname,
      },
    },
    plugins: { '@typescript-eslint': tseslint.plugin },
    rules: {
      // Code nothing uses.
      '@typescript-eslint/no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_', ignoreRestSiblings: true }],
      'no-unused-private-class-members': 'error',
      '@typescript-eslint/no-unused-expressions': 'error',
      // Promises: a rejection nobody hears, an await on what is not a promise, a return that skips its catch.
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': 'error',
      '@typescript-eslint/await-thenable': 'error',
      '@typescript-eslint/return-await': ['error', 'in-try-catch'],
      'no-async-promise-executor': 'error',
      // Plainly wrong results the type checker lets through.
      '@typescript-eslint/switch-exhaustiveness-check': ['error', { considerDefaultExhaustiveForUnions: true }],
      '@typescript-eslint/restrict-plus-operands': 'error',
      '@typescript-eslint/only-throw-error': 'error',
      'no-constant-binary-expression': 'error',
      'no-self-compare': 'error',
      'no-self-assign': 'error',
      'no-dupe-else-if': 'error',
      'no-cond-assign': 'error',
      'no-unsafe-finally': 'error',
      'no-unsafe-optional-chaining': 'error',
      'use-isnan': 'error',
    },
  },
  {
    files: ['web/**/*.{ts,tsx}', 'e2e/chart-page/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  // Later entries replace earlier ones for the files they share, so each carries all its boundaries.
  restrict(['web/**'], [], PAGES_TO_SERVICE),
  restrict(['web/**'], PATH_WRITERS, PAGES_TO_SERVICE, ...WRITES_A_PATH),
  restrict(FEATURES, [], PAGES_TO_SERVICE, FEATURE_TO_COMPOSER),
  restrict(FEATURES, PATH_WRITERS, PAGES_TO_SERVICE, FEATURE_TO_COMPOSER, ...WRITES_A_PATH),
  restrict(['service/**'], [], SERVICE_TO_PAGES),
);
