#!/usr/bin/env bash
# The window "main" opens at 1200 x 800 with the product's title and shows the start page.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^shown main$'
expect_event '^loaded main morlesk://localhost/index\.html$'
id=$(window_id "Morlesk Trading Bot")
[ "$(xdotool getwindowname "$id")" = "Morlesk Trading Bot" ] || fail "wrong title"
[ "$(window_size "$id")" = "1200x800" ] || fail "window is $(window_size "$id"), not 1200x800"

# The start page's bundle ran: the mount element holds what it rendered, under the page's title.
# React renders after the load event, so give it a moment on a busy machine.
rendered=$(run_js 'const root = document.getElementById("root");
for (let i = 0; i < 100 && root.childElementCount === 0; i++) await new Promise(r => setTimeout(r, 50));
return [document.title, root.childElementCount > 0];')
[ "$rendered" = '["Morlesk Trading Bot",true]' ] || fail "start page not rendered: $rendered"

# What the screen shows of the page is a picture, not an empty view.
screenshot_of_page "$WORK/screen.png"

close_window "$id"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing ended with status $EXIT_STATUS, not 0"
echo "ok"
