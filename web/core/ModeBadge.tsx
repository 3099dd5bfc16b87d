import type { Me } from '../../contract';

/** Practice unless the service says plainly that real money is on. */
export function ModeBadge({ me }: { me: Me }) {
  const practice = me.paper_mode !== false;
  return (
    <span
      className={practice ? 'modebadge' : 'modebadge live'}
      title={
        practice
          ? 'Real-money trading is switched off on this server; the bot uses the practice account.'
          : 'Strategies connected to a real broker trade real money. A strategy with no broker uses the practice account.'
      }
    >
      <i />
      {practice ? 'Practice only' : 'Real money on'}
    </span>
  );
}
