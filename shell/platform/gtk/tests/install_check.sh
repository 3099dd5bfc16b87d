#!/usr/bin/env bash
# `cmake --install` under a fresh prefix puts the program, a valid desktop entry named by the
# identifier and the logo in the hicolor sizes there, and nothing else.
# Needs MORLESK_BUILD_DIR (a built tree), MORLESK_ICONS_DIR (icons/) and CMAKE_COMMAND.
set -euo pipefail
: "${MORLESK_BUILD_DIR:?the build tree}"
: "${MORLESK_ICONS_DIR:?the icons folder}"
command -v desktop-file-validate >/dev/null || { echo "missing tool: desktop-file-validate (desktop-file-utils)" >&2; exit 1; }

prefix=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$prefix" "$log"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"${CMAKE_COMMAND:-cmake}" --install "$MORLESK_BUILD_DIR" --prefix "$prefix" >"$log" 2>&1 ||
  fail "cmake --install failed: $(cat "$log")"

entry=share/applications/com.morlesk.tradingbot.desktop
expected=(
  bin/quillmoor-desktop
  "$entry"
  share/icons/hicolor/128x128/apps/com.morlesk.tradingbot.png
  share/icons/hicolor/128x128@2/apps/com.morlesk.tradingbot.png
  share/icons/hicolor/32x32/apps/com.morlesk.tradingbot.png
)
installed=$(cd "$prefix" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
[ "$installed" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] || fail "installed files: $installed"
[ -x "$prefix/bin/quillmoor-desktop" ] || fail "the program is not executable"

# Valid without a warning: the tool exits 0 on warnings and only prints them.
report=$(desktop-file-validate "$prefix/$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

value() { sed -n "s/^$1=//p" "$prefix/$entry"; }
[ "$(value Name)" = "Morlesk Trading Bot" ] || fail "Name=$(value Name)"
[ "$(value Exec)" = "quillmoor-desktop" ] || fail "Exec=$(value Exec)"
[ "$(value Icon)" = "com.morlesk.tradingbot" ] || fail "Icon=$(value Icon)"
[ "$(value StartupWMClass)" = "com.morlesk.tradingbot" ] || fail "StartupWMClass=$(value StartupWMClass)"

# Each hicolor size holds the logo file of that size from icons/.
for pair in 32x32.png:32x32 128x128.png:128x128 128x128@2x.png:128x128@2; do
  cmp -s "$MORLESK_ICONS_DIR/${pair%%:*}" "$prefix/share/icons/hicolor/${pair#*:}/apps/com.morlesk.tradingbot.png" ||
    fail "the ${pair#*:} icon is not icons/${pair%%:*}"
done
echo "ok"
