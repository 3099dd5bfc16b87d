# Shared by scripts/bench-startup and scripts/bench-soak (sourced): the benchmark build, one Xvfb
# display with a window manager, the stand-in service, and reading a process tree's memory.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/scripts/node-env"
export MORLESK_API_URL="${MORLESK_API_URL:-$(cat "$ROOT/config/api-url")}"
MORLESK_API_URL="${MORLESK_API_URL%/}"
SERVICE_PORT="${MORLESK_API_URL##*:}"
BUILD="$ROOT/build/bench-gui"
PAGES="$BUILD/tools/web-dist"
PROBE="$BUILD/bench/morlesk-paint-probe"
WORK=$(mktemp -d)
BACKGROUND=()

bench_cleanup() {
  local pid
  for pid in "${BACKGROUND[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${BACKGROUND[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap bench_cleanup EXIT

need_window_manager() {
  command -v matchbox-window-manager >/dev/null && return
  # Only the benchmarks need a window manager, so scripts/deps does not install one.
  echo "The benchmarks need a window manager: installing Debian's matchbox-window-manager." >&2
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    matchbox-window-manager >/dev/null
}

# The application as shipped (optimised), the bare window and the screen probe, for this address.
build_bench() {
  local jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
  cmake -S "$ROOT/shell" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMORLESK_GUI=ON -DMORLESK_BENCH=ON \
    -DMORLESK_WERROR=OFF >/dev/null
  cmake --build "$BUILD" -j"$jobs" --target quillmoor-desktop morlesk-bare-window morlesk-paint-probe >/dev/null
}

# One screen, every window filling it: the same size and place for all programs measured.
start_display() {
  Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  BACKGROUND+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || { echo "Xvfb did not start: $(cat "$WORK/xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$(head -1 "$WORK/display")"
  matchbox-window-manager -use_titlebar no -use_cursor no >"$WORK/wm.log" 2>&1 &
  BACKGROUND+=($!)
  sleep 0.5
}

# The stand-in on the build's port, allowing the loopback page server's origin too.
# Sets SERVICE_PID.
start_service() {
  local extra_origin=$1
  # Its state lives in the run's own folder, never in the user's.
  (cd "$ROOT" && XDG_DATA_HOME="$WORK/service-data" exec node_modules/.bin/tsx service/src/main.ts --dev \
    --port "$SERVICE_PORT" --origin "$extra_origin") >"$WORK/service.log" 2>&1 &
  SERVICE_PID=$!
  BACKGROUND+=("$SERVICE_PID")
  for _ in $(seq 150); do
    grep -q 'stand-in service on' "$WORK/service.log" && return
    kill -0 "$SERVICE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the stand-in service did not start:" >&2
  cat "$WORK/service.log" >&2
  exit 1
}

# A fresh, verified account: prints "email password".
new_account() {
  node --input-type=module - "$MORLESK_API_URL" <<'JS'
const [base] = process.argv.slice(2);
const email = `bench-${Math.random().toString(36).slice(2, 10)}@example.com`;
const password = `Bench-${Math.random().toString(36).slice(2)}-long-enough`;
const post = async (path, body) => {
  const r = await fetch(base + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
};
await post('/api/v1/auth/register', { email, password, accepted_terms: '2026-11-15' });
const mails = await (await fetch(`${base}/api/v1/dev/outbox?to=${encodeURIComponent(email)}`)).json();
await post('/api/v1/auth/verify-email', { token: mails.find((m) => m.template === 'verify_email').payload.token });
console.log(email, password);
JS
}

# How many devices have signed in to an account (one more is added by this check's own sign-in).
signed_in_devices() {
  node --input-type=module - "$MORLESK_API_URL" "$1" "$2" <<'JS'
const [base, email, password] = process.argv.slice(2);
const r = await fetch(base + '/api/v1/auth/login', { method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ email, password, totp_code: null, device_id: null, device_label: 'bench check' }) });
const session = await r.json();
const devices = await (await fetch(base + '/api/v1/devices', { headers: { Authorization: `Bearer ${session.access_token}` } })).json();
console.log(devices.length - 1);
JS
}

# The process and all its descendants.
process_tree() {
  local -a queue=("$1") found=()
  while ((${#queue[@]})); do
    local pid=${queue[0]}
    queue=("${queue[@]:1}")
    [ -d "/proc/$pid" ] || continue
    found+=("$pid")
    local children
    children=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
    for c in $children; do queue+=("$c"); done
  done
  echo "${found[@]}"
}

# Memory of the whole tree in MiB: "resident PSS". Resident counts each physical page once however
# many processes of the tree map it, so it does not move when programs outside the tree (other
# browsers, other WebKit windows) share the same libraries; PSS, the usual sum of proportional set
# sizes, does, and is printed beside it for comparison.
tree_memory_mib() {
  # shellcheck disable=SC2046
  "$PROBE" memory $(process_tree "$1")
}

end_tree() {
  local pids
  pids=$(process_tree "$1")
  [ -n "$pids" ] && kill -TERM $pids 2>/dev/null || true
  for _ in $(seq 50); do
    local alive=0 pid
    for pid in $pids; do [ -d "/proc/$pid" ] && alive=1; done
    [ "$alive" = 0 ] && return
    sleep 0.1
  done
  kill -KILL $pids 2>/dev/null || true
  sleep 0.2
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ a[NR] = $1 } END { if (NR == 0) print "-"; else print a[int((NR + 1) / 2)] }'; }
