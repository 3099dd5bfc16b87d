#!/usr/bin/env bash
# The Edit menu's shortcuts leave typing to the page: select all, cut and paste work in a text field,
# and the page itself sees those keys.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main '
main=$(window_id "Morlesk Trading Bot")
ready=$(run_js 'const field = document.createElement("input");
field.id = "display-test-field";
document.body.prepend(field);
window.keysSeen = [];
field.addEventListener("keydown", e => { if (e.ctrlKey && e.key !== "Control") window.keysSeen.push(e.key); });
window.fieldBecomes = async (text) => {
  for (let i = 0; i < 100 && field.value !== text; i++) await new Promise(r => setTimeout(r, 50));
  return [field.value, window.keysSeen];
};
field.focus();
return document.activeElement === field;')
[ "$ready" = true ] || fail "the text field did not take focus"

xdotool windowfocus --sync "$main"
focused=$(run_js 'for (let i = 0; i < 100 && !document.hasFocus(); i++) await new Promise(r => setTimeout(r, 50));
return document.hasFocus() && document.activeElement.id;')
[ "$focused" = '"display-test-field"' ] || fail "the page did not get the keyboard focus: $focused"
xdotool type --delay 30 "abc"
typed=$(run_js 'return await window.fieldBecomes("abc");')
[ "$typed" = '["abc",[]]' ] || fail "typing gave $typed"

xdotool key --clearmodifiers ctrl+a ctrl+x
cut=$(run_js 'return await window.fieldBecomes("");')
[ "$cut" = '["",["a","x"]]' ] || fail "select all and cut gave $cut"

xdotool key --clearmodifiers ctrl+v ctrl+v
pasted=$(run_js 'return await window.fieldBecomes("abcabc");')
[ "$pasted" = '["abcabc",["a","x","v","v"]]' ] || fail "pasting twice gave $pasted"

close_window "$main"
wait_for_exit
echo "ok"
