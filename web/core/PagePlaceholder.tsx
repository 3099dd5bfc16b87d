/** Stands where a page will be until that page is built. */
export function PagePlaceholder({ title }: { title: string }) {
  return (
    <div className="card">
      <h2>{title}</h2>
      <p className="muted">This page is coming soon.</p>
    </div>
  );
}
