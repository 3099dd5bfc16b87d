#!/usr/bin/env bash
# Local storage written by the page is there after a relaunch; session storage starts empty.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main '
stored=$(run_js 'localStorage.setItem("display_test_kept", "kept-value");
sessionStorage.setItem("display_test_session", "gone-value");
return [localStorage.getItem("display_test_kept"), sessionStorage.getItem("display_test_session")];')
[ "$stored" = '["kept-value","gone-value"]' ] || fail "could not store: $stored"
close_window "$(window_id "Morlesk Trading Bot")"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "the first launch ended with status $EXIT_STATUS"

launch
expect_event '^loaded main '
found=$(run_js 'return [localStorage.getItem("display_test_kept"), sessionStorage.getItem("display_test_session"), sessionStorage.length];')
[ "$found" = '["kept-value",null,0]' ] || fail "after a relaunch: $found"
close_window "$(window_id "Morlesk Trading Bot")"
wait_for_exit
echo "ok"
