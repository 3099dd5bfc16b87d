# Shared by the display tests (sourced): a private Xvfb on a free display, a throw-away home, and
# the test host with its events on a file and its script input on a FIFO.
set -Eeuo pipefail

: "${MORLESK_TESTHOST:?the test host binary}"
: "${MORLESK_X_CLOSE:?the close-request helper}"
for tool in Xvfb xdotool xwininfo import convert timeout; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
APP_IN=""
LAUNCH=0

cleanup() {
  # Everything this test started in the background: the test host, Xvfb, helpers.
  local jobs
  jobs=$(jobs -p)
  [ -n "$jobs" ] && kill $jobs 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
# A command that fails outside the checks says which one it was.
trap 'fail "line $LINENO: $BASH_COMMAND exited with status $?"' ERR

fail() {
  echo "FAIL: $*" >&2
  if [ "$LAUNCH" -gt 0 ]; then
    echo "--- events of launch $LAUNCH" >&2; cat "$WORK/out.$LAUNCH" >&2 || true
    echo "--- standard error of launch $LAUNCH" >&2; cat "$WORK/err.$LAUNCH" >&2 || true
  fi
  exit 1
}

start_display() {
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$(head -1 "$WORK/display")"
}

# Data kept between launches lives here, and only here.
use_fresh_home() {
  export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache"
  export XDG_CONFIG_HOME="$WORK/home/config" XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY
  # No session bus or accessibility bus to find: nothing outside the test is started or reached.
  export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_A11Y=none DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
  # Xvfb has no GPU: software GL compositing makes every frame take seconds, so draw without it.
  export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1
}

# launch [VAR=value...]: starts the test host; its events go to $WORK/out.N.
launch() {
  LAUNCH=$((LAUNCH + 1))
  local n=$LAUNCH
  rm -f "$WORK/in"
  mkfifo "$WORK/in"
  env "$@" MORLESK_TEST_CONTROL=1 timeout 100 "$MORLESK_TESTHOST" <"$WORK/in" >"$WORK/out.$n" 2>"$WORK/err.$n" &
  APP_PID=$!
  exec {APP_IN}>"$WORK/in"
}

# launch_without_input [VAR=value...]: for runs that end on their own.
launch_without_input() {
  LAUNCH=$((LAUNCH + 1))
  env "$@" timeout 100 "$MORLESK_TESTHOST" </dev/null >"$WORK/out.$LAUNCH" 2>"$WORK/err.$LAUNCH" &
  APP_PID=$!
}

# wait_for_exit: waits for the test host to end; its exit status is then in EXIT_STATUS.
wait_for_exit() {
  EXIT_STATUS=0
  wait "$APP_PID" || EXIT_STATUS=$?
  APP_PID=""
  if [ -n "$APP_IN" ]; then exec {APP_IN}>&-; APP_IN=""; fi
}

# expect_event REGEX [SECONDS]: waits for an event line of the current launch.
expect_event() {
  local pattern=$1 limit=${2:-45}
  for _ in $(seq $((limit * 10))); do
    grep -Eq -- "$pattern" "$WORK/out.$LAUNCH" && return 0
    sleep 0.1
  done
  fail "no event matching '$pattern' within ${limit}s"
}

# run_js BODY: runs a function body in the main page and prints what it returned (as JSON).
# The test host takes one script per line, so the body's lines are joined (end statements with ";").
run_js() {
  local before
  before=$(grep -Ec '^(result|error) ' "$WORK/out.$LAUNCH" || true)
  printf '%s\n' "${1//$'\n'/ }" >&"$APP_IN"
  for _ in $(seq 300); do
    if [ "$(grep -Ec '^(result|error) ' "$WORK/out.$LAUNCH" || true)" -gt "$before" ]; then
      local line
      line=$(grep -E '^(result|error) ' "$WORK/out.$LAUNCH" | sed -n "$((before + 1))p")
      [[ $line == result\ * ]] || fail "script failed: $line"
      echo "${line#result }"
      return 0
    fi
    sleep 0.1
  done
  fail "no answer to: $1"
}

# window_id TITLE: the visible X window with exactly this title.
window_id() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no visible window titled '$1'"
  echo "$id"
}

# window_size ID: "WIDTHxHEIGHT" as the X server has it.
window_size() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# screenshot_of_page FILE: waits (bounded) until the page area below the menu bar shows a picture
# of at least 32 colours and keeps that screenshot; an empty web view is a single colour.
screenshot_of_page() {
  local colours=0
  for _ in $(seq 40); do
    import -window root "$1"
    colours=$(convert "$1" -crop 1200x700+0+80 +repage -format %k info:)
    [ "$colours" -ge 32 ] && return 0
    sleep 0.25
  done
  fail "the page area shows only $colours colours"
}

# close_window ID: asks the window to close the way the window manager's close button does.
close_window() {
  "$MORLESK_X_CLOSE" "$1" || fail "could not send the close request"
}

# press ID KEYS...: real key presses (XTEST) with the window focused.
press() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id"
  xdotool key --clearmodifiers "$@"
}

start_display
use_fresh_home
