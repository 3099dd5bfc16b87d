#!/usr/bin/env bash
# The window can grow, but cannot be made smaller than 900 x 600.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main '
id=$(window_id "Morlesk Trading Bot")

settled_size() {
  # Asked for a size, the window settles on what it accepts; read it once it stops changing.
  local last="" now
  for _ in $(seq 30); do
    sleep 0.2
    now=$(window_size "$id")
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$last"
}

for asked in "500 400" "899 599" "300 700" "1000 200"; do
  xdotool windowsize "$id" $asked
  size=$(settled_size)
  width=${size%x*} height=${size#*x}
  [ "$width" -ge 900 ] && [ "$height" -ge 600 ] || fail "asked for $asked, the window became $size"
done

xdotool windowsize "$id" 1400 950
[ "$(settled_size)" = "1400x950" ] || fail "the window did not grow to 1400x950"

close_window "$id"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing ended with status $EXIT_STATUS"
echo "ok"
