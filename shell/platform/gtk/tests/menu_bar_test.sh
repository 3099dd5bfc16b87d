#!/usr/bin/env bash
# The menu bar shows no menu without items: the default Help menu has none and is left out, and
# so is an empty submenu of a menu bar a page installs, until it gets an item.
source "$(dirname "$0")/harness.sh"

DEFAULT_BAR='Morlesk Trading Bot=3|File=1|Edit=6|View=1|Window=3'

# menubar_is EXPECTED: the latest menu bar the application set is EXPECTED.
menubar_is() {
  local latest=""
  for _ in $(seq 100); do
    latest=$(grep '^menubar ' "$WORK/out.$LAUNCH" | tail -1 || true)
    [ "$latest" = "menubar $1" ] && return 0
    sleep 0.1
  done
  fail "the menu bar is '${latest#menubar }', not '$1'"
}

launch
expect_event '^loaded main '
menubar_is "$DEFAULT_BAR"

# The command channel's own default menu, installed by the page: the same bar.
run_js 'const c = window.__MORLESK_CHANNEL__;
const [rid] = await c.invoke("menu", "create_default", {});
await c.invoke("menu", "set_as_app_menu", {rid});
window.barRid = rid;
return true;' >/dev/null
menubar_is "$DEFAULT_BAR"

# Its Help submenu shows once it holds an item.
added=$(run_js 'const c = window.__MORLESK_CHANNEL__;
const items = await c.invoke("menu", "items", {rid: window.barRid});
const [help] = items[items.length - 1];
await c.invoke("menu", "append", {rid: help, items: [{kind: "MenuItem", text: "Guide"}]});
return await c.invoke("menu", "text", {rid: help});')
[ "$added" = '"Help"' ] || fail "the item went into $added"
menubar_is "$DEFAULT_BAR|Help=1"

close_window "$(window_id "Morlesk Trading Bot")"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing ended with status $EXIT_STATUS"
echo "ok"
