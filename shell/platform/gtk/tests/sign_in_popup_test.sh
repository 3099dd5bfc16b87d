#!/usr/bin/env bash
# Google's sign-in popup opens in a small window of the application, with the page as its opener,
# instead of in the default browser; it goes when the opener closes it, when the user closes it and
# when "main" closes. Any other web address still goes to the browser and opens no window of ours.
# There is no network: the popup's own page fails to load, which changes none of this.
source "$(dirname "$0")/harness.sh"

SIGN_IN='https://accounts.google.com/gsi/select?test=1'

# The visible top-level windows of the running test host (the launch runs it under timeout).
app_windows() {
  local app
  app=$(pgrep -P "$APP_PID" | head -1)
  [ -n "$app" ] || fail "the test host is not running"
  xdotool search --onlyvisible --pid "$app" 2>/dev/null || true
}

# expect_window_count N: waits (bounded) until exactly N windows of the application are visible.
expect_window_count() {
  local count=0
  for _ in $(seq 100); do
    count=$(app_windows | grep -c . || true)
    [ "$count" = "$1" ] && return 0
    sleep 0.1
  done
  fail "expected $1 visible windows of the application, found $count"
}

# open_sign_in: opens the popup from the main page; prints the popup's X window.
open_sign_in() {
  local opened
  opened=$(run_js "window.displayTestPopup = window.open('$SIGN_IN', 'sign-in', 'width=500,height=600');
return window.displayTestPopup !== null && !window.displayTestPopup.closed;")
  [ "$opened" = true ] || fail "window.open gave the page no window for the sign-in popup: $opened"
  expect_window_count 2
  app_windows | grep -vx "$main" | head -1
}

no_browser_for_sign_in() {
  ! grep -q '^browser https://accounts\.google\.com' "$WORK/out.$LAUNCH" ||
    fail "the sign-in popup was handed to the default browser"
}

launch
expect_event '^loaded main morlesk://localhost/index\.html$'
main=$(window_id "Morlesk Trading Bot")
expect_window_count 1

# Any other web address: the browser gets it, the page gets no window and the application opens none.
opened=$(run_js "return window.open('https://example.com/') === null;")
[ "$opened" = true ] || fail "window.open of a web address gave the page a window"
expect_event '^browser https://example\.com/$'
sleep 0.5
expect_window_count 1

# The opener closes the popup (as Google's page does with window.close() once it has answered).
open_sign_in >/dev/null
sleep 0.5
no_browser_for_sign_in
run_js "window.displayTestPopup.close(); return true;" >/dev/null
expect_window_count 1
closed=$(run_js "return window.displayTestPopup.closed;")
[ "$closed" = true ] || fail "the opener does not see the popup closed: $closed"

# The user closes the popup; the application goes on.
popup=$(open_sign_in)
[ -n "$popup" ] || fail "no X window for the sign-in popup"
close_window "$popup"
expect_window_count 1
closed=$(run_js "return window.displayTestPopup.closed;")
[ "$closed" = true ] || fail "the opener does not see the popup closed by the user: $closed"

# Closing "main" with the popup open ends the program, popup included.
open_sign_in >/dev/null
close_window "$main"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing main with the sign-in popup open ended with status $EXIT_STATUS"
no_browser_for_sign_in
echo "ok"
