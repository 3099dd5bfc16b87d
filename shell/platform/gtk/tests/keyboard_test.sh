#!/usr/bin/env bash
# Keys belong to the page: the Edit menu's shortcuts leave select all, cut and paste to the text
# field (and the page sees those keys), and there are no page-zoom keys.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main '
main=$(window_id "Morlesk Trading Bot")
run_js 'const field = document.createElement("input");
field.id = "display-test-field";
document.body.prepend(field);
window.keysSeen = [];
field.addEventListener("keydown", e => { if (e.ctrlKey && e.key !== "Control") window.keysSeen.push(e.key); });
window.fieldBecomes = async (text) => {
  for (let i = 0; i < 100 && field.value !== text; i++) await new Promise(r => setTimeout(r, 50));
  return [field.value, window.keysSeen];
};
return true;' >/dev/null

# The window gets the keyboard, then the page puts it into the field.
xdotool windowfocus --sync "$main"
focused=$(run_js 'for (let i = 0; i < 100 && !document.hasFocus(); i++) await new Promise(r => setTimeout(r, 50));
document.getElementById("display-test-field").focus();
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

unzoomed=$(run_js 'return [window.devicePixelRatio, window.innerWidth];')
xdotool key --clearmodifiers ctrl+plus ctrl+equal ctrl+minus
xdotool mousemove --window "$main" 600 400 keydown ctrl click 4 click 4 keyup ctrl
sleep 0.5
zoomed=$(run_js 'return [window.devicePixelRatio, window.innerWidth];')
[ "$zoomed" = "$unzoomed" ] || fail "the page zoomed: $unzoomed became $zoomed"

close_window "$main"
wait_for_exit
echo "ok"
