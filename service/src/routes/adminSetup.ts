// The operator's setup checklist: each item is read from the service's configuration and state
// when asked, so it can never claim a step the service does not see done.
import { SetupChecklist, type SetupItem } from '../../../contract';
import type { Routes } from '../schema';

const configured = (name: string) => Boolean(process.env[name]?.trim());

export const adminSetupRoutes: Routes = async (app) => {
  const { state, dev } = app.service;

  app.get('/api/v1/admin/setup', { config: { guard: 'operator' }, schema: { response: { 200: SetupChecklist } } }, async (request) => {
    const { user } = request.caller;
    const items: SetupItem[] = [
      {
        id: 'master_key',
        title: 'Master key for stored secrets',
        done: configured('QUIL_MASTER_KEYS'),
        where: '.env: QUIL_MASTER_KEYS (keep a copy of the file somewhere safe)',
      },
      {
        id: 'operator_mfa',
        title: 'Two-factor sign-in on your operator account',
        done: user.totpSecret !== null,
        where: 'Settings > Security',
      },
      {
        id: 'telegram',
        title: 'Telegram trade approvals',
        // The development service plays the bot itself.
        done: configured('TELEGRAM_BOT_TOKEN') || dev,
        where: '.env: TELEGRAM_BOT_TOKEN, then restart',
      },
      {
        id: 'email',
        title: 'Email alerts',
        done: ['QUIL_SMTP_HOST', 'QUIL_SMTP_USER', 'QUIL_SMTP_PASSWORD'].every(configured),
        where: '.env: QUIL_SMTP_HOST, QUIL_SMTP_PORT, QUIL_SMTP_USER, QUIL_SMTP_PASSWORD, QUIL_SMTP_FROM',
      },
      {
        id: 'x_token',
        title: 'X posts in the news check (optional, paid on X)',
        done: state.admin.x_token !== null,
        where: 'Admin > News sources for the bot',
      },
    ];
    return { done: items.filter((item) => item.done).length, total: items.length, items };
  });
};
