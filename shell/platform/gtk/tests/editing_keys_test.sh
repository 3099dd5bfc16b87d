#!/usr/bin/env bash
# The Edit menu's shortcuts leave typing to the page: select all, cut and paste work in a text field,
# and the page sees the keys.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main '
main=$(window_id "Morlesk Trading Bot")
ready=$(run_js 'const field = document.createElement("input");
field.id = "display-test-field";
document.body.prepend(field);
window.keysSeen = [];
field.addEventListener("keydown", e => { if (e.ctrlKey) window.keysSeen.push(e.key); });
field.focus();
return document.activeElement === field;')
[ "$ready" = true ] || fail "the text field did not take focus"

xdotool windowfocus --sync "$main"
xdotool type --delay 30 "abc"
press "$main" ctrl+a ctrl+x
cut=$(run_js 'return document.getElementById("display-test-field").value;')
[ "$cut" = '""' ] || fail "select all and cut left $cut"
press "$main" ctrl+v ctrl+v
result=$(run_js 'return [document.getElementById("display-test-field").value, window.keysSeen];')
[ "$result" = '["abcabc",["a","x","v","v"]]' ] || fail "typing, cut and paste gave $result"

close_window "$main"
wait_for_exit
echo "ok"
