import type { Notice } from './notice';

export interface NoticeBoxProps {
  notice: Notice | null;
  /** "alert" above a view's content; a form panel may show it at its foot as "status". */
  role?: 'alert' | 'status';
}

/** The outcome of a user action: "alert ok" or "alert err" by its kind. */
export function NoticeBox({ notice, role = 'alert' }: NoticeBoxProps) {
  if (!notice) return null;
  return (
    <div className={notice.kind === 'ok' ? 'alert ok' : 'alert err'} role={role}>
      {notice.text}
    </div>
  );
}

/** A view whose only outcome is a failure holds the text alone and shows it as an "err" notice. */
export function ErrorBox({ text }: { text: string | null | undefined }) {
  return text ? <NoticeBox notice={{ kind: 'err', text }} /> : null;
}
