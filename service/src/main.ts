// Starts the stand-in service: npx tsx service/src/main.ts [--dev] [--port N]
//   --dev                 development aids and a demo account, printed at start
//   --test                test aids (the end-to-end harness)
//   --port N              port on 127.0.0.1 (default MORLESK_SERVICE_PORT or 8000)
//   --origin URL          a further origin allowed to call (repeatable; also MORLESK_ALLOWED_ORIGINS, comma-separated)
//   --access-token-seconds N
import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';
import { hashPassword } from './secrets';
import { buildServer } from './server';

const DEMO_EMAIL = 'demo@morlesk.test';
/** The page build served by Vite's own dev server, for working on the pages in a browser. */
const DEV_ORIGINS = ['http://localhost:5173', 'http://127.0.0.1:5173'];

function positiveInteger(text: string | undefined, name: string): number | undefined {
  if (text === undefined) return undefined;
  const value = Number(text);
  if (!Number.isInteger(value) || value <= 0) throw new Error(`${name} must be a positive whole number, got "${text}"`);
  return value;
}

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: {
      dev: { type: 'boolean', default: false },
      test: { type: 'boolean', default: false },
      port: { type: 'string' },
      origin: { type: 'string', multiple: true, default: [] },
      'access-token-seconds': { type: 'string' },
    },
  });
  const port = positiveInteger(values.port ?? process.env.MORLESK_SERVICE_PORT, 'port') ?? 8000;
  const fromEnv = (process.env.MORLESK_ALLOWED_ORIGINS ?? '').split(',').map((o) => o.trim()).filter(Boolean);
  const app = await buildServer({
    dev: values.dev,
    test: values.test,
    accessTokenSeconds: positiveInteger(values['access-token-seconds'], 'access-token-seconds'),
    allowedOrigins: [...values.origin, ...fromEnv, ...(values.dev ? DEV_ORIGINS : [])],
  });

  let demoPassword: string | null = null;
  if (values.dev) {
    // A fresh password each start, shown only on this terminal.
    demoPassword = randomBytes(9).toString('base64url');
    const demo = app.service.store.addUser(DEMO_EMAIL, await hashPassword(demoPassword), true);
    demo.isAdmin = true;
  }

  try {
    await app.listen({ host: '127.0.0.1', port });
  } catch (error) {
    if ((error as { code?: unknown }).code === 'EADDRINUSE') {
      throw new Error(`Port ${port} on 127.0.0.1 is in use. Is another stand-in service still running? Stop it, or pick another --port.`);
    }
    throw error;
  }
  const mode = values.test ? ' (test mode)' : values.dev ? ' (dev mode)' : '';
  console.log(`Morlesk stand-in service on http://127.0.0.1:${port}${mode}`);
  if (demoPassword) console.log(`Demo account (operator): ${DEMO_EMAIL}  password: ${demoPassword}`);

  const stop = () => {
    app.close().then(
      () => process.exit(0),
      () => process.exit(1),
    );
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
});
