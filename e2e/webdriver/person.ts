// A person at the real window: pointer and keys through the X server (xdotool's XTEST events, which
// reach the page the way a keyboard and a mouse do), and what the screen shows, pop-ups included.
// Debian's WebKitWebDriver cannot send input to a GTK 4 web view, so this is the faithful way in.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { decodePng, type Picture } from '../harness';
import type { ElementRef, Session } from './driver';

const run = promisify(execFile);

/** The shortest pause between two keys of a fast typist. */
const TYPIST_PAUSE_MS = 30;

async function xdotool(...args: string[]): Promise<string> {
  return (await run('xdotool', args)).stdout;
}

/** Where an element's centre is in the page, once it has been scrolled into view. */
const CENTRE = `const el = arguments[0];
  el.scrollIntoView({ block: 'center', inline: 'nearest' });
  const r = el.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];`;

export class Person {
  private constructor(
    private readonly session: Session,
    /** Where the page's top left corner is on the screen. */
    private readonly origin: { x: number; y: number },
  ) {}

  /** Finds the page on the screen by pointing at it and reading where the page saw the pointer. */
  static async find(session: Session): Promise<Person> {
    await session.run(`window.__pointerSeen = null;
      addEventListener('mousemove', (e) => { window.__pointerSeen = [e.clientX, e.clientY]; });`);
    const seen = () => session.until('the page to see the pointer', () => session.run<[number, number] | null>('return window.__pointerSeen;'));
    // The pointer may start anywhere, on the page or off it: it moves onto it first.
    await xdotool('mousemove', '401', '301');
    await seen();
    await session.run('window.__pointerSeen = null;');
    await xdotool('mousemove', '400', '300');
    const [x, y] = await seen();
    return new Person(session, { x: 400 - x, y: 300 - y });
  }

  /** Points at the element's centre (scrolled into view first) and presses the left button. */
  async click(element: ElementRef): Promise<void> {
    const [x, y] = await this.session.run<[number, number]>(CENTRE, element);
    await xdotool('mousemove', String(Math.round(this.origin.x + x)), String(Math.round(this.origin.y + y)), 'click', '1');
  }

  /** Types as a fast typist does: a pause of `pauseMs` between keys, never under a typist's 30 ms. */
  async type(text: string, pauseMs = TYPIST_PAUSE_MS): Promise<void> {
    await xdotool('type', '--delay', String(Math.max(pauseMs, TYPIST_PAUSE_MS)), '--', text);
  }

  /** Presses keys one after another, with a person's pause between them. */
  async press(...keys: string[]): Promise<void> {
    await xdotool('key', '--clearmodifiers', '--delay', String(TYPIST_PAUSE_MS), ...keys);
  }

  /** Moves the pointer off the page's content, so no hover or crosshair is left drawn. */
  async pointAway(): Promise<void> {
    await xdotool('mousemove', String(Math.round(this.origin.x + 2)), String(Math.round(this.origin.y + 2)));
  }

  /** The windows the X server shows now, by id; a drop-down's pop-up is one of its own. */
  async shownWindows(): Promise<Set<string>> {
    const ids = await xdotool('search', '--onlyvisible', '--maxdepth', '1', '').catch((error: { code?: number }) => {
      // xdotool says "nothing found" with status 1.
      if (error.code === 1) return '';
      throw error;
    });
    return new Set(ids.split('\n').filter(Boolean));
  }

  /** Where a window is on the screen. */
  async windowBox(id: string): Promise<{ left: number; top: number; right: number; bottom: number }> {
    const shell = await xdotool('getwindowgeometry', '--shell', id);
    const field = new Map(shell.split('\n').map((line) => line.split('=') as [string, string]));
    const [x, y, width, height] = ['X', 'Y', 'WIDTH', 'HEIGHT'].map((name) => Number(field.get(name))) as [number, number, number, number];
    return { left: x, top: y, right: x + width - 1, bottom: y + height - 1 };
  }

  /** The whole screen as the X server shows it, drop-down pop-ups included. */
  async screen(): Promise<Picture> {
    const { stdout } = await run('import', ['-window', 'root', 'png24:-'], { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
    return decodePng(stdout);
  }
}
