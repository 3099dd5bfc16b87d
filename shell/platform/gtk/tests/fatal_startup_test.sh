#!/usr/bin/env bash
# A failure in any start-up step ends the program with status 101 and its message on standard error,
# before any window is shown.
source "$(dirname "$0")/harness.sh"

running="error while running Morlesk Trading Bot"
while IFS='|' read -r step message; do
  launch_without_input MORLESK_TEST_FAULT="$step"
  wait_for_exit
  [ "$EXIT_STATUS" = 101 ] || fail "$step: status $EXIT_STATUS, not 101"
  last=$(grep -v '^\s*$' "$WORK/err.$LAUNCH" | tail -1)
  if [[ $message == *'*' ]]; then
    [[ $last == ${message%\*}* ]] || fail "$step: standard error ends with '$last'"
  else
    [ "$last" = "$message" ] || fail "$step: standard error ends with '$last', not '$message'"
  fi
  ! grep -q '^shown ' "$WORK/out.$LAUNCH" || fail "$step: a window was shown"
done <<TABLE
invoke-key|could not draw the invoke key: injected fault at invoke-key
startup-thread|could not create a thread with an 8 MiB stack: *
context|creating the generated context failed: injected fault at context
runtime|$running: injected fault at runtime
command-groups|$running: injected fault at command-groups
menu|$running: injected fault at menu
channel|$running: injected fault at channel
window|setting up the application failed: injected fault at window
registry|$running: the window registry lock was poisoned by a failed thread
TABLE
# A real failure of the native run time, not an injected one: no display to open.
launch_without_input DISPLAY= GDK_BACKEND=x11
wait_for_exit
[ "$EXIT_STATUS" = 101 ] || fail "without a display: status $EXIT_STATUS, not 101"
[ "$(grep -v '^\s*$' "$WORK/err.$LAUNCH" | tail -1)" = "$running: the display cannot be opened" ] ||
  fail "without a display: $(cat "$WORK/err.$LAUNCH")"
echo "ok"
