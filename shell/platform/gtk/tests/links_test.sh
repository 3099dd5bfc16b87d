#!/usr/bin/env bash
# Links that ask for a new window: web addresses go to the default browser, pages of the application
# open in a plain window of their own; the main window's page never leaves the application; and
# closing "main" ends the program even while another window is open.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main morlesk://localhost/index\.html$'
main=$(window_id "Morlesk Trading Bot")

# A link over the whole page, so a real click lands on it wherever it goes.
link_to() {
  run_js "document.getElementById('display-test-link')?.remove();
const a = document.createElement('a');
a.id = 'display-test-link';
a.href = '$1';
a.target = '_blank';
a.rel = 'noopener';
a.textContent = 'link';
a.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block;background:transparent';
document.body.appendChild(a);
return true;" >/dev/null
  xdotool mousemove --window "$main" 600 400 click 1
}

link_to 'https://example.com/story?id=7'
expect_event '^browser https://example\.com/story\?id=7$'
sleep 0.5
! grep -q '^shown page-' "$WORK/out.$LAUNCH" || fail "a web address opened a window of the application"

link_to '/legal/terms.html'
expect_event '^shown page-1$'
expect_event '^loaded page-1 morlesk://localhost/legal/terms\.html$'

# The main page moving to a web address, answered or not: the browser gets it, the page stays as it was.
# One port answers; the other had a server a moment ago and now refuses.
ports="$WORK/ports"
node -e 'const http = require("http");
const answering = http.createServer((q, s) => s.end("<p>elsewhere</p>"));
answering.listen(0, "127.0.0.1", () => {
  const closed = http.createServer().listen(0, "127.0.0.1", () => {
    const refusing = closed.address().port;
    closed.close(() => require("fs").writeFileSync(process.argv[1], answering.address().port + " " + refusing + "\n"));
  });
});' "$ports" &
server=$!
for _ in $(seq 300); do [ -s "$ports" ] && break; sleep 0.1; done
[ -s "$ports" ] || fail "the local web server did not start"
read -r answering refusing <"$ports"
for away in "http://127.0.0.1:$answering/answered" "http://127.0.0.1:$refusing/refused"; do
  run_js "window.displayTestMarker = 42; location.href = '$away'; return true;" >/dev/null
  expect_event "^browser ${away//./\\.}\$"
  after=$(run_js 'return [location.href, window.displayTestMarker];')
  [ "$after" = '["morlesk://localhost/index.html",42]' ] || fail "the main page was replaced by $away: $after"
done
kill "$server"

close_window "$main"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing main with a second window open ended with status $EXIT_STATUS"
echo "ok"
