/** The brand picture: hexagon, chevron and a rising line, in the logo's own colours. */
export function LogoMark() {
  return (
    <svg viewBox="0 0 40 40" width="34" height="34" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="mk-g" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#7dd3fc" />
          <stop offset="1" stopColor="#6366f1" />
        </linearGradient>
      </defs>
      <g strokeLinecap="round" strokeLinejoin="round">
        <path d="M20 2 36 11v18L20 38 4 29V11z" fill="#0b101c" stroke="url(#mk-g)" strokeWidth="1.6" />
        <path d="M11 13l9 16 9-16" fill="none" stroke="url(#mk-g)" strokeWidth="3" />
        <path d="M14.5 21.5l3.5-3 3 2.5 5.5-6" fill="none" stroke="#34d399" strokeWidth="1.8" />
      </g>
      <circle cx="26.5" cy="15" r="1.6" fill="#34d399" />
    </svg>
  );
}
