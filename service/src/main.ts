// Starts the stand-in service: npx tsx service/src/main.ts [--dev] [--port N]
//   --dev                 development aids, and the demo and operator accounts, printed at start
//   --port N              port on 127.0.0.1 (default MORLESK_SERVICE_PORT or 8000)
//   --origin URL          a further origin allowed to call and to change anything (repeatable; also
//                         MORLESK_ALLOWED_ORIGINS, comma-separated); the service answers only on its
//                         loopback names, 127.0.0.1, localhost and [::1], with its port
//   --access-token-seconds N
//   --hostile             answers carry markup, script addresses and ids with path syntax; the raw
//                         path of every request is printed
// The state lives in $XDG_DATA_HOME/morlesk-trading-bot/ (else ~/.local/share/morlesk-trading-bot/),
// so accounts and everything else survive a restart.
import path from 'node:path';
import { parseArgs } from 'node:util';
import { ensureDemoAccounts, type DemoAccount } from './demo';
import { dataFolder, keptMasterKey, openStateFile } from './persistence';
import { buildServer } from './server';

/** The page build served by Vite's own dev server, for working on the pages in a browser. */
const DEV_ORIGINS = ['http://localhost:5173', 'http://127.0.0.1:5173'];

function positiveInteger(text: string | undefined, name: string): number | undefined {
  if (text === undefined) return undefined;
  const value = Number(text);
  if (!Number.isInteger(value) || value <= 0) throw new Error(`${name} must be a positive whole number, got "${text}"`);
  return value;
}

function shown(label: string, account: DemoAccount): string {
  const password = account.passwordKept ? account.password : '(the one you set in the application)';
  return `${label}: ${account.email}  password: ${password}`;
}

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: {
      dev: { type: 'boolean', default: false },
      port: { type: 'string' },
      origin: { type: 'string', multiple: true, default: [] },
      'access-token-seconds': { type: 'string' },
      hostile: { type: 'boolean', default: false },
    },
  });
  const port = positiveInteger(values.port ?? process.env.MORLESK_SERVICE_PORT, 'port') ?? 8000;
  const fromEnv = (process.env.MORLESK_ALLOWED_ORIGINS ?? '').split(',').map((o) => o.trim()).filter(Boolean);
  const folder = dataFolder();
  // A master key given by the environment wins; otherwise the one kept beside the state.
  if (!process.env.QUIL_MASTER_KEYS?.trim()) process.env.QUIL_MASTER_KEYS = keptMasterKey(folder);
  const stateFile = openStateFile(path.join(folder, 'service.sqlite'));
  const app = await buildServer({
    dev: values.dev,
    accessTokenSeconds: positiveInteger(values['access-token-seconds'], 'access-token-seconds'),
    allowedOrigins: [...values.origin, ...fromEnv, ...(values.dev ? DEV_ORIGINS : [])],
    state: stateFile.state,
    persist: stateFile.save,
    hostile: values.hostile ? { received: (rawUrl) => console.log(`received ${rawUrl}`) } : false,
  });
  app.addHook('onClose', async () => stateFile.close());

  const accounts = values.dev ? await ensureDemoAccounts(app, path.join(folder, 'demo-accounts.json')) : null;
  stateFile.save(app.service.state);

  try {
    await app.listen({ host: '127.0.0.1', port });
  } catch (error) {
    await app.close();
    if ((error as { code?: unknown }).code === 'EADDRINUSE') {
      throw new Error(`Port ${port} on 127.0.0.1 is in use. Is another stand-in service still running? Stop it, or pick another --port.`);
    }
    throw error;
  }
  const modes = [values.dev ? 'dev mode' : '', values.hostile ? 'hostile data' : ''].filter(Boolean).join(', ');
  console.log(`Morlesk stand-in service on http://127.0.0.1:${port}${modes ? ` (${modes})` : ''}`);
  console.log(`State: ${folder}`);
  if (accounts) {
    console.log(shown('Demo account', accounts.demo));
    console.log(shown('Operator account', accounts.operator));
  }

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
