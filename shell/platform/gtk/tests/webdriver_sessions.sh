#!/usr/bin/env bash
# WebKitWebDriver gets a session only from the WebDriver test build, and only when the driver
# started it with "--automation"; the program refuses every session.
# Needs MORLESK_APP (the program) and MORLESK_APP_AUTOMATION (the WebDriver test build).
source "$(dirname "$0")/harness.sh"
: "${MORLESK_APP:?the program}"
: "${MORLESK_APP_AUTOMATION:?the WebDriver test build}"
command -v WebKitWebDriver >/dev/null || fail "missing tool: WebKitWebDriver"
command -v curl >/dev/null || fail "missing tool: curl"

DRIVER_PORT=""
DRIVER_PID=""
start_driver() {
  for _ in $(seq 20); do
    local port=$((20000 + RANDOM % 40000))
    WebKitWebDriver --host=127.0.0.1 --port="$port" >"$WORK/driver.log" 2>&1 &
    local pid=$!
    for _ in $(seq 50); do
      if curl -sf "http://127.0.0.1:$port/status" >/dev/null 2>&1; then DRIVER_PORT=$port DRIVER_PID=$pid; return 0; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  fail "WebKitWebDriver did not start: $(cat "$WORK/driver.log")"
}

# new_session BINARY ARGS_JSON SECONDS: the driver's answer to a new-session request, or nothing
# when none came in time (the driver keeps waiting on a program that does not take the session).
new_session() {
  local body
  body=$(printf '{"capabilities":{"alwaysMatch":{"webkitgtk:browserOptions":{"binary":"%s","args":%s}}}}' "$1" "$2")
  curl -s --max-time "$3" -H 'Content-Type: application/json' -d "$body" "http://127.0.0.1:$DRIVER_PORT/session" || true
}

#  binary                     arguments          session?
cases=(
  "$MORLESK_APP_AUTOMATION"   '["--automation"]' yes
  "$MORLESK_APP"              '["--automation"]' no
  "$MORLESK_APP_AUTOMATION"   '[]'               no
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  binary=${cases[i]} args=${cases[i + 1]} expected=${cases[i + 2]}
  name="$(basename "$binary") $args"
  # A driver of its own per case: one left waiting on a refused session takes no other.
  start_driver
  if [ "$expected" = yes ]; then
    answer=$(new_session "$binary" "$args" 60)
    id=$(printf '%s' "$answer" | grep -o '"sessionId":"[^"]*"' | cut -d'"' -f4 || true)
    [ -n "$id" ] || fail "$name: no session: $answer"
    # The session drives the app's own page.
    url=$(curl -s --max-time 30 "http://127.0.0.1:$DRIVER_PORT/session/$id/url")
    [[ $url == *'morlesk://localhost/'* ]] || fail "$name: the session is on $url"
    curl -s --max-time 30 -X DELETE "http://127.0.0.1:$DRIVER_PORT/session/$id" >/dev/null
  else
    # The driver did start the program (its window shows), and still no session comes; the
    # driven build answers within a few seconds.
    new_session "$binary" "$args" 10 >"$WORK/answer" &
    request=$!
    window_id "Morlesk Trading Bot" >/dev/null
    wait "$request"
    ! grep -q '"sessionId"' "$WORK/answer" || fail "$name accepted a session: $(cat "$WORK/answer")"
  fi
  kill "$DRIVER_PID" 2>/dev/null || true
  wait "$DRIVER_PID" 2>/dev/null || true
  # The next case must not find this case's window: end the program the driver left behind.
  for window in $(xdotool search --onlyvisible --name '^Morlesk Trading Bot$' 2>/dev/null || true); do
    pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Morlesk Trading Bot$' >/dev/null 2>&1 || break
    sleep 0.1
  done
  ! xdotool search --onlyvisible --name '^Morlesk Trading Bot$' >/dev/null 2>&1 || fail "$name: the program did not end"
done
echo "ok"
