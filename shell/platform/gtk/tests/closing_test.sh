#!/usr/bin/env bash
# Closing the window "main", by its close button or by Close Window, or choosing Quit ends the
# program with status 0.
source "$(dirname "$0")/harness.sh"

ends_with_zero() {
  wait_for_exit
  [ "$EXIT_STATUS" = 0 ] || fail "$1 ended with status $EXIT_STATUS, not 0"
}

# The window manager's close button: a WM_DELETE_WINDOW request.
launch
expect_event '^loaded main '
close_window "$(window_id "Morlesk Trading Bot")"
ends_with_zero "the close button"

# File > Close Window and Window > Close Window share the Control+W shortcut.
launch
expect_event '^loaded main '
press "$(window_id "Morlesk Trading Bot")" ctrl+w
ends_with_zero "Close Window"

# Quit from the application menu.
launch
expect_event '^loaded main '
press "$(window_id "Morlesk Trading Bot")" ctrl+q
ends_with_zero "Quit"
echo "ok"
