#!/usr/bin/env bash
# Pages of any other origin get no channel, and what they send to the command
# scheme is dropped with one line on standard error; even our own pages get
# nowhere from a window other than "main".
source "$(dirname "$0")/harness.sh"
: "${MORLESK_CHANNEL_PROBE:?the probe binary}"
MORLESK_TESTHOST=$MORLESK_CHANNEL_PROBE

# A page of another origin, from a tiny server on the loopback address.
node -e '
  const server = require("http").createServer((req, res) => {
    res.writeHead(200, {"Content-Type": "text/html"});
    res.end("<!doctype html><title>other</title><p>another origin</p>");
  });
  server.listen(0, "127.0.0.1", () => require("fs").writeFileSync(process.argv[1], String(server.address().port)));
' "$WORK/port" &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || fail "the local server did not start"
url="http://127.0.0.1:$(cat "$WORK/port")/other.html"

launch MORLESK_PROBE_URL="$url"
expect_event "^loaded probe ${url//./\\.}\$"

answer=$(run_js 'return [typeof window.__MORLESK_CHANNEL__, String(window.print).includes("[native code]"), document.body.textContent];')
[ "$answer" = '["undefined",true,"another origin"]' ] || fail "the other origin's page has: $answer"

# A forged request with a guessed key: no answer, one line, nothing ran.
answer=$(run_js 'try {
    const r = await fetch("morlesk-ipc://localhost/window/internal_toggle_maximize",
      {method: "POST", body: JSON.stringify({key: "AAAAAAAAAAAAAAAAAAAA", args: {label: "main"}})});
    return "answered " + r.status;
  } catch (e) { return "no answer"; }')
[ "$answer" = '"no answer"' ] || fail "forged request: $answer"
origin="http://127.0.0.1:$(cat "$WORK/port")"
[ "$(grep -c "dropped a request without a valid invoke key from $origin\$" "$WORK/err.$LAUNCH")" = 1 ] ||
  fail "expected one 'dropped' line for $origin"
[ "$(grep -c 'morlesk channel' "$WORK/err.$LAUNCH")" = 1 ] || fail "more than one channel line on standard error"
id=$(window_id "Morlesk Trading Bot")
[ "$(window_size "$id")" = "1200x800" ] || fail "the main window changed to $(window_size "$id")"

# The same window on one of our own pages has the channel, but is not "main".
run_js 'location.href = "morlesk://localhost/index.html"; return true;' >/dev/null
expect_event '^loaded probe morlesk://localhost/index\.html$'
answer=$(run_js 'try { return await window.__MORLESK_CHANNEL__.invoke("window", "title"); }
  catch (e) { return e.message; }')
[ "$answer" = '"window not allowed"' ] || fail "a window other than main got: $answer"

# A data: page (an opaque origin) gets no channel either.
kill "$APP_PID" 2>/dev/null || true
wait_for_exit
launch MORLESK_PROBE_URL="data:text/html,<p>data page</p>"
expect_event '^loaded probe data:'
answer=$(run_js 'const seen = typeof window.__MORLESK_CHANNEL__;
  try { await fetch("morlesk-ipc://localhost/window/title", {method: "POST", body: "{\"key\":\"x\"}"}); return [seen, "answered"]; }
  catch (e) { return [seen, "no answer"]; }')
[ "$answer" = '["undefined","no answer"]' ] || fail "the data: page got: $answer"
echo "ok"
