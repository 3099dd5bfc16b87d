// A small WebDriver client over plain HTTP for WebKitWebDriver: just the commands the walk needs.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

/** The W3C key under which an element reference travels. */
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const POLL_MS = 100;

export type ElementRef = { [ELEMENT]: string };

interface Answer {
  value: unknown;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    readonly base: string,
  ) {}

  /** Starts WebKitWebDriver on a free loopback port and waits until it answers. */
  static async start(env: NodeJS.ProcessEnv = process.env): Promise<Driver> {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', ['--host=127.0.0.1', `--port=${port}`], { env, stdio: 'ignore' });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    const deadline = Date.now() + 10_000;
    while (Date.now() < deadline) {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended with status ${child.exitCode}`);
      try {
        if ((await fetch(`${driver.base}/status`)).ok) return driver;
      } catch {
        // not listening yet
      }
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
    child.kill();
    throw new Error('WebKitWebDriver did not answer within 10s');
  }

  async request<T>(method: 'GET' | 'POST' | 'DELETE', path: string, body?: object): Promise<T> {
    const answer = await fetch(this.base + path, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = (await answer.json()) as Answer;
    if (!answer.ok) {
      const error = json.value as { error?: string; message?: string };
      throw new Error(`${method} ${path}: ${error.error ?? answer.status}: ${error.message ?? ''}`);
    }
    return json.value as T;
  }

  /** A session on `binary`, which the driver starts with `args`. */
  async session(binary: string, args: string[]): Promise<Session> {
    const created = await this.request<{ sessionId: string }>('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(this, created.sessionId);
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null) return;
    const ended = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill();
    await ended;
  }
}

export class Session {
  constructor(
    private readonly driver: Driver,
    readonly id: string,
  ) {}

  private request<T>(method: 'GET' | 'POST' | 'DELETE', path: string, body?: object): Promise<T> {
    return this.driver.request<T>(method, `/session/${this.id}${path}`, body);
  }

  /** Runs a function body in the page; element references in and out are the driver's own. */
  run<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.request<T>('POST', '/execute/sync', { script, args });
  }

  url(): Promise<string> {
    return this.request<string>('GET', '/url');
  }

  /** The web view as it is drawn now, as PNG; an element's box alone when one is given. */
  async screenshot(element?: ElementRef): Promise<Buffer> {
    const path = element ? `/element/${element[ELEMENT]}/screenshot` : '/screenshot';
    return Buffer.from(await this.request<string>('GET', path), 'base64');
  }

  /**
   * Debian builds WebKit's WebDriver input simulation into its GTK 3 library only, so the GTK 4
   * web view answers "unsupported operation" to clicks and keys. Then the same input goes in as
   * DOM events the way a person's would arrive: a click, or the value and its input event.
   */
  private async interact(native: () => Promise<void>, script: string, ...args: unknown[]): Promise<void> {
    if (!this.nativeInputMissing) {
      try {
        await native();
        return;
      } catch (error) {
        if (!String(error).includes('unsupported operation')) throw error;
        this.nativeInputMissing = true;
      }
    }
    await this.run(script, ...args);
  }

  private nativeInputMissing = false;

  click(element: ElementRef): Promise<void> {
    return this.interact(
      () => this.request('POST', `/element/${element[ELEMENT]}/click`, {}),
      `arguments[0].scrollIntoView({ block: 'center' }); arguments[0].focus(); arguments[0].click();`,
      element,
    );
  }

  type(element: ElementRef, text: string): Promise<void> {
    return this.interact(
      () => this.request('POST', `/element/${element[ELEMENT]}/value`, { text }),
      `const [field, text] = arguments;
       field.focus();
       // The prototype's setter, so a framework that watches the property still sees the change.
       const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;
       setter.call(field, field.value + text);
       field.dispatchEvent(new Event('input', { bubbles: true }));
       field.dispatchEvent(new Event('change', { bubbles: true }));`,
      element,
      text,
    );
  }

  /** Polls `probe` until it yields something other than null/undefined/false. */
  async until<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeoutMs = 20_000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    let last: unknown;
    for (;;) {
      try {
        const value = await probe();
        if (value !== null && value !== undefined && value !== false) return value;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`waited ${timeoutMs / 1000}s for ${what}${last ? `: ${String(last)}` : ''}`);
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  }

  async close(): Promise<void> {
    await this.request('DELETE', '');
  }
}
