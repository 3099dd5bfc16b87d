import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NewsSourcesStatus } from '../../contract';
import { login } from '../core/api';
import { fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { NewsSourcesPanel } from './NewsSourcesPanel';

const STATUS = 'GET /api/v1/admin/news/status';
const SAVE = 'PUT /api/v1/admin/news/x-token';
const REMOVE = 'DELETE /api/v1/admin/news/x-token';
const OFF: NewsSourcesStatus = { x: { configured: false, hint: '' } };
const ON: NewsSourcesStatus = { x: { configured: true, hint: '…cE3F' } };
const SAVED = "Saved. The bot's news check now reads X as well as Google News.";

let routes: Record<string, RouteHandler>;
let wire: RecordedWire;

beforeEach(async () => {
  routes = {
    'POST /api/v1/auth/login': () => json(200, { access_token: 'at', refresh_token: 'rt', device_id: 'dev' }),
    [STATUS]: () => json(200, OFF),
    [SAVE]: () => json(204),
    [REMOVE]: () => json(204),
  };
  wire = stubFetch(fakeService(routes));
  await login('olga@example.com', 'a password');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const field = () => screen.getByLabelText<HTMLInputElement>('X bearer token');
const saveButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Save token' });
const sent = (route: string) => wire.calls.filter((call) => `${call.method} ${call.path}` === route);

async function showPanel(): Promise<void> {
  render(<NewsSourcesPanel />);
  await act(async () => undefined);
}

describe('news-source token', () => {
  it('is typed into a masked field that is never autocompleted', async () => {
    await showPanel();
    expect(field()).toHaveAttribute('type', 'password');
    expect(field()).toHaveAttribute('autocomplete', 'off');
    expect(field()).toHaveAttribute('placeholder', 'X API bearer token');
  });

  it.each([
    { name: '19 characters with blanks around', typed: `  ${'t'.repeat(19)}  `, enabled: false },
    { name: '20 characters with blanks around', typed: `  ${'t'.repeat(20)}  `, enabled: true },
    { name: 'only blanks', typed: ' '.repeat(30), enabled: false },
  ])('$name: Save is enabled only when the trimmed token is long enough, and Enter follows it', async ({ typed, enabled }) => {
    await showPanel();
    await userEvent.type(field(), typed);
    expect(saveButton().disabled).toBe(!enabled);
    await userEvent.type(field(), '{Enter}');
    expect(sent(SAVE).map((call) => call.body)).toEqual(enabled ? [{ bearer_token: typed.trim() }] : []);
  });

  it('a save empties the field, says so and shows the hint from a fresh status', async () => {
    await showPanel();
    expect(screen.getByText('X: off')).toHaveClass('chip', 'warnc');
    routes[STATUS] = () => json(200, ON);
    await userEvent.type(field(), `${'s'.repeat(30)}cE3F`);
    await userEvent.click(saveButton());

    expect(await screen.findByRole('status')).toHaveTextContent(SAVED);
    expect(screen.getByRole('status')).toHaveClass('alert', 'ok');
    expect(field()).toHaveValue('');
    expect(screen.getByText('X: on (…cE3F)')).toHaveClass('chip', 'ok');
    expect(document.body.textContent).not.toContain('s'.repeat(30));
    expect(sent(STATUS)).toHaveLength(2);
  });

  it('a refused save shows why and keeps what was typed', async () => {
    routes[SAVE] = () => json(422, { detail: [{ msg: 'bearer_token: must match pattern' }] });
    await showPanel();
    await userEvent.type(field(), 'q'.repeat(25));
    await userEvent.click(saveButton());
    expect(await screen.findByRole('status')).toHaveTextContent('bearer_token: must match pattern');
    expect(screen.getByRole('status')).toHaveClass('alert', 'err');
    expect(field()).toHaveValue('q'.repeat(25));
  });

  it('Remove is offered only while a token is stored, and removing reloads the status', async () => {
    routes[STATUS] = () => json(200, ON);
    await showPanel();
    routes[STATUS] = () => json(200, OFF);
    await userEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(await screen.findByRole('status')).toHaveTextContent('X removed.');
    expect(sent(REMOVE)).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
    expect(screen.getByText('X: off')).toBeInTheDocument();
  });

  it('a status that fails to load after a removal replaces the success text', async () => {
    routes[STATUS] = () => json(200, ON);
    await showPanel();
    routes[STATUS] = () => json(502, { detail: 'Status service down' });
    await userEvent.click(screen.getByRole('button', { name: 'Remove' }));
    const notice = await screen.findByRole('status');
    expect(notice).toHaveTextContent(/^Status service down$/);
    expect(notice).toHaveClass('err');
  });

  it.each([
    [{ x: { configured: false, hint: null } }, 'X: off', false],
    [{ x: { configured: false } }, 'X: off', false],
    [{ x: { configured: true, hint: null } }, 'X: on', true],
  ])('a status %j without a hint reads "%s"', async (status, chip, removable) => {
    routes[STATUS] = () => json(200, status);
    await showPanel();
    expect(screen.getByText(chip, { exact: true })).toHaveClass(removable ? 'ok' : 'warnc');
    expect(screen.queryByText(/status unavailable/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Remove' }) !== null).toBe(removable);
  });

  it('a status that cannot be loaded is said so, not shown as "X: off", and offers no Remove', async () => {
    routes[STATUS] = () => json(500, { detail: 'Token store unavailable' });
    await showPanel();
    expect(screen.queryByText('X: off')).toBeNull();
    expect(screen.getByText('X: status unavailable')).toHaveClass('chip', 'warnc');
    expect(screen.getByText(/could not be loaded: Token store unavailable/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
    expect(screen.getByText('Google News: on')).toHaveClass('chip', 'ok');
  });
});
