// IP addresses and ranges, as the allow-list keeps them.
import { BlockList, isIP } from 'node:net';

/** A single address or a range in prefix notation ("203.0.113.0/24", "2001:db8::/32"). */
export function isAddressOrRange(entry: string): boolean {
  const [address = '', prefix, ...rest] = entry.split('/');
  const family = isIP(address);
  if (family === 0 || rest.length > 0) return false;
  if (prefix === undefined) return true;
  if (!/^\d{1,3}$/.test(prefix)) return false;
  return Number(prefix) <= (family === 4 ? 32 : 128);
}

/** An IPv4 address the IPv6 way ("::ffff:203.0.113.7") as the IPv4 address it is. */
function plain(ip: string): string {
  const mapped = /^::ffff:(.+)$/i.exec(ip)?.[1];
  return mapped !== undefined && isIP(mapped) === 4 ? mapped : ip;
}

/** Whether an address is on a list of addresses and ranges; entries that are neither are skipped. */
export function addressAllowed(list: readonly string[], ip: string): boolean {
  const blocks = new BlockList();
  for (const entry of list) {
    if (!isAddressOrRange(entry)) continue;
    const [address = '', prefix] = entry.split('/');
    const bare = plain(address);
    const family = isIP(bare) === 6 ? 'ipv6' : 'ipv4';
    if (prefix === undefined) blocks.addAddress(bare, family);
    else if (bare !== address) blocks.addSubnet(bare, Math.max(0, Number(prefix) - 96), family);
    else blocks.addSubnet(bare, Number(prefix), family);
  }
  const caller = plain(ip);
  if (isIP(caller) === 0) return false;
  return blocks.check(caller, isIP(caller) === 6 ? 'ipv6' : 'ipv4');
}
