// Outcome of a user action, shown above a view's content (see NoticeBox).
export interface Notice {
  kind: 'ok' | 'err';
  text: string;
}
