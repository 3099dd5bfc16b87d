// The part of Node's built-in SQLite module the service uses (Node 22.13 and later); the
// project's Node type package predates it.
declare module 'node:sqlite' {
  type SqlValue = null | number | bigint | string | Uint8Array;

  export class StatementSync {
    run(...parameters: SqlValue[]): { changes: number | bigint; lastInsertRowid: number | bigint };
    get(...parameters: SqlValue[]): Record<string, SqlValue> | undefined;
    all(...parameters: SqlValue[]): Record<string, SqlValue>[];
  }

  export class DatabaseSync {
    constructor(path: string, options?: { open?: boolean; readOnly?: boolean; timeout?: number });
    exec(sql: string): void;
    prepare(sql: string): StatementSync;
    close(): void;
    readonly isOpen: boolean;
  }
}
