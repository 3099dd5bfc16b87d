#!/usr/bin/env bash
# The start page of "main" reaches the commands of its grant, with real answers,
# and is refused everything else.
source "$(dirname "$0")/harness.sh"

launch
expect_event '^loaded main morlesk://localhost/index\.html$'
id=$(window_id "Morlesk Trading Bot")

# Granted window queries answer with the window's own values; the X server agrees on the size.
# The size is read field by field: the order of an object's keys is no part of the answer.
answer=$(run_js 'const c = window.__MORLESK_CHANNEL__;
  const size = await c.invoke("window", "inner_size");
  return [await c.invoke("window", "title"), [size.width, size.height], await c.invoke("window", "scale_factor")];')
[ "$answer" = '["Morlesk Trading Bot",[1200,800],1]' ] || fail "window queries answered $answer"
[ "$(window_size "$id")" = "1200x800" ] || fail "the X server has the window at $(window_size "$id")"
answer=$(run_js 'const s = await window.__MORLESK_CHANNEL__.invoke("webview", "webview_size");
  return s.width === innerWidth * devicePixelRatio && s.height === innerHeight * devicePixelRatio;')
[ "$answer" = 'true' ] || fail "the web view's size differs from what the page sees"

# A change of the window is refused before it runs: the size stays.
answer=$(run_js 'const c = window.__MORLESK_CHANNEL__;
  try { await c.invoke("window", "set_size", {width: 640, height: 480}); return "ran"; }
  catch (e) { return [e.message, await c.invoke("window", "inner_size")]; }')
[ "$answer" = '["window.set_size not allowed",{"width":1200,"height":800}]' ] || fail "set_size: $answer"
sleep 0.5
[ "$(window_size "$id")" = "1200x800" ] || fail "the window changed to $(window_size "$id")"

# The page's print function asks the print command, which is refused.
answer=$(run_js 'const seen = []; const keep = console.error;
  console.error = (m) => seen.push(String(m));
  window.print();
  for (let i = 0; i < 50 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 100));
  console.error = keep;
  return seen;')
[ "$answer" = '["print: webview.print not allowed"]' ] || fail "print: $answer"

# The tray is granted but never registered.
answer=$(run_js 'try { await window.__MORLESK_CHANNEL__.invoke("tray", "new", {}); return "ran"; }
  catch (e) { return e.message; }')
[ "$answer" = '"group tray not found"' ] || fail "tray: $answer"

# A large answer arrives whole through the pieces of the channel group.
answer=$(run_js 'const c = window.__MORLESK_CHANNEL__; const n = 300 * 300 * 4;
  const rid = await c.invoke("image", "new", {rgba: btoa("\u0007".repeat(n)), width: 300, height: 300});
  const back = atob(await c.invoke("image", "rgba", {rid}));
  return [back.length, back.charCodeAt(0), back.charCodeAt(n - 1)];')
[ "$answer" = '[360000,7,7]' ] || fail "large answer: $answer"

# An emitted event reaches the page's listener.
answer=$(run_js 'const c = window.__MORLESK_CHANNEL__;
  return await new Promise(async (resolve) => {
    const handler = c.transformCallback((e) => resolve([e.event, e.payload.n]));
    await c.invoke("event", "listen", {event: "test:ping", handler});
    await c.invoke("event", "emit", {event: "test:ping", payload: {n: 7}});
  });')
[ "$answer" = '["test:ping",7]' ] || fail "event: $answer"

# A reloaded page starts without its predecessor's listeners: its callbacks are numbered afresh, so
# a listener left behind would call whichever new callback took the old number.
run_js 'setTimeout(() => location.reload(), 100); return true;' >/dev/null
for _ in $(seq 300); do
  [ "$(grep -c '^loaded main ' "$WORK/out.$LAUNCH")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c '^loaded main ' "$WORK/out.$LAUNCH")" -ge 2 ] || fail "the page did not load again"
answer=$(run_js 'const c = window.__MORLESK_CHANNEL__; const heard = [];
  for (let i = 0; i < 4; i++) c.transformCallback((e) => heard.push(e.event));
  await c.invoke("event", "emit", {event: "test:ping", payload: {n: 1}});
  await new Promise((r) => setTimeout(r, 500));
  const own = c.transformCallback((e) => heard.push("own " + e.event));
  await c.invoke("event", "listen", {event: "test:ping", handler: own});
  await c.invoke("event", "emit", {event: "test:ping", payload: {n: 2}});
  await new Promise((r) => setTimeout(r, 500));
  return heard;')
[ "$answer" = '["own test:ping"]' ] || fail "after a reload the page heard $answer"

# The page itself holds no key: its own request to the command scheme gets no answer.
answer=$(run_js 'try { await fetch("morlesk-ipc://localhost/window/title", {method: "POST", body: "{}"}); return "answered"; }
  catch (e) { return "no answer"; }')
[ "$answer" = '"no answer"' ] || fail "a keyless request from the page: $answer"

# One line on standard error for each refusal, and nothing dropped.
err="$WORK/err.$LAUNCH"
for line in 'refused: window.set_size not allowed' 'refused: webview.print not allowed' 'refused: group tray not found'; do
  [ "$(grep -c -- "$line" "$err")" = 1 ] || fail "expected one line '$line' on standard error"
done
if grep -q 'dropped' "$err"; then fail "a request was dropped"; fi

close_window "$id"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing ended with status $EXIT_STATUS"
echo "ok"
