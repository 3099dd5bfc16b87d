#!/usr/bin/env bash
# The page's web process killed under the window (a crash, the out-of-memory killer): the window
# loads its start page again, which answers, with session storage (where a signed-in person's
# refresh token is kept) still there. A page whose process keeps ending gets a message instead of
# endless reloads, and "Try Again" brings it back.
source "$(dirname "$0")/harness.sh"

# web_process: the process id of the web process running under the test host (waits for one).
web_process() {
  local pid=""
  for _ in $(seq 300); do
    pid=$(ps -eo pid=,ppid=,comm= | awk -v root="$APP_PID" '
      { pid[NR] = $1; parent[NR] = $2; name[NR] = $3 }
      END {
        under[root] = 1
        for (grew = 1; grew;) {
          grew = 0
          for (i = 1; i <= NR; i++) if (under[parent[i]] && !under[pid[i]]) { under[pid[i]] = 1; grew = 1 }
        }
        for (i = 1; i <= NR; i++) if (under[pid[i]] && name[i] ~ /^WebKitWebProc/) print pid[i]
      }' | head -1)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || fail "no web process runs under the application"
  echo "$pid"
}

# count_events REGEX: how many event lines of the current launch match.
count_events() { grep -Ec -- "$1" "$WORK/out.$LAUNCH" || true; }

# expect_events REGEX N: waits for the N-th matching event line.
expect_events() {
  for _ in $(seq 450); do
    [ "$(count_events "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "no event number $2 matching '$1' within 45s"
}

count_log() { grep -c -- "$1" "$WORK/err.$LAUNCH" || true; }

# page_answers: the reloaded page rendered, reaches the command channel and kept its storage; what
# lived only in the killed process's memory is gone.
page_answers() {
  local answer
  answer=$(run_js 'const root = document.getElementById("root");
    for (let i = 0; i < 100 && root.childElementCount === 0; i++) await new Promise((r) => setTimeout(r, 100));
    return [window.__before_the_kill ?? null, sessionStorage.getItem("display_test_session"),
    localStorage.getItem("display_test_kept"), root.childElementCount > 0,
    await window.__MORLESK_CHANNEL__.invoke("window", "title")];')
  [ "$answer" = '[null,"session-value","kept-value",true,"Morlesk Trading Bot"]' ] || fail "after the reload: $answer"
}

# --- One kill: the page comes back.
launch
expect_event '^loaded main morlesk://localhost/index\.html$'
id=$(window_id "Morlesk Trading Bot")
stored=$(run_js 'window.__before_the_kill = 1; sessionStorage.setItem("display_test_session", "session-value");
  localStorage.setItem("display_test_kept", "kept-value"); return sessionStorage.length;')
[ "$stored" = 1 ] || fail "could not store: $stored"
first=$(web_process)
kill -KILL "$first"

expect_events '^loaded main morlesk://localhost/index\.html$' 2
grep -q 'web process of window "main" crashed; loading the start page again' "$WORK/err.$LAUNCH" \
  || fail "the cause was not logged"
page_answers
[ "$(web_process)" != "$first" ] || fail "the killed web process is still listed"
screenshot_of_page "$WORK/after-kill.png"
# The window takes input again: a key reaches the page.
run_js 'window.__keys = []; addEventListener("keydown", (e) => window.__keys.push(e.key)); return true;' >/dev/null
press "$id" x
keys=$(run_js 'for (let i = 0; i < 50 && window.__keys.length === 0; i++) await new Promise((r) => setTimeout(r, 100));
  return window.__keys;')
[ "$keys" = '["x"]' ] || fail "a key press after the reload reached the page as $keys"
close_window "$id"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing ended with status $EXIT_STATUS"

# --- Three ends within a short time: a message, no fourth load, and Try Again loads the page.
launch
expect_event '^loaded main morlesk://localhost/index\.html$'
id=$(window_id "Morlesk Trading Bot")
run_js 'sessionStorage.setItem("display_test_session", "session-value"); return true;' >/dev/null
for n in 1 2 3; do
  kill -KILL "$(web_process)"
  [ "$n" -lt 3 ] && expect_events '^loaded main ' $((n + 1))
done
dialog=$(window_id "The page keeps stopping")
[ "$(count_log 'it keeps ending, so the page is not loaded again')" = 1 ] || fail "giving up was not logged once"
sleep 2
[ "$(count_log 'loading the start page again')" = 2 ] || fail "the page was loaded again after giving up"
[ "$(count_events '^loaded main ')" = 3 ] || fail "the page was loaded again after giving up"

press "$dialog" Return
expect_events '^loaded main morlesk://localhost/index\.html$' 4
if xdotool search --onlyvisible --name '^The page keeps stopping$' >/dev/null 2>&1; then fail "the message stayed open"; fi
answer=$(run_js 'return [sessionStorage.getItem("display_test_session"), await window.__MORLESK_CHANNEL__.invoke("window", "title")];')
[ "$answer" = '["session-value","Morlesk Trading Bot"]' ] || fail "after Try Again: $answer"
close_window "$id"
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "closing ended with status $EXIT_STATUS"
echo "ok"
