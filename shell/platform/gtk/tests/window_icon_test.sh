#!/usr/bin/env bash
# The program, started from the build folder, gives its window the logo as its icon: the
# window's _NET_WM_ICON holds the 32 x 32 logo of icons/ (and larger sizes beside it).
source "$(dirname "$0")/harness.sh"
: "${MORLESK_APP:?the program}"
command -v xprop >/dev/null || fail "missing tool: xprop"
logo="$(dirname "$0")/../../../../icons/32x32.png"

"$MORLESK_APP" >"$WORK/app.out" 2>"$WORK/app.err" </dev/null &
app=$!
id=$(window_id "Morlesk Trading Bot")

# _NET_WM_ICON is a list of images, each its width, its height and one ARGB number per pixel.
xprop -id "$id" -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON | sed 's/^_NET_WM_ICON *//' | tr -d ' ' | tr ',' '\n' \
  >"$WORK/icon.numbers"
sizes=$(awk '{ v[NR] = $1 } END { for (i = 1; i + 1 <= NR; i += 2 + v[i] * v[i + 1]) printf "%dx%d ", v[i], v[i + 1] }' \
  "$WORK/icon.numbers")
[[ " $sizes" == *" 32x32 "* ]] || fail "the window's icons are '$sizes', none of 32 x 32"
[[ $sizes != "32x32 " ]] || fail "the window has only the 32 x 32 icon"

# The 32 x 32 image as "r g b a" lines. GTK writes the colours premultiplied by alpha.
awk '{ v[NR] = $1 }
  END {
    for (i = 1; i + 1 <= NR; i += 2 + v[i] * v[i + 1]) {
      if (v[i] != 32 || v[i + 1] != 32) continue
      for (p = i + 2; p < i + 2 + 1024; p++) {
        x = v[p]
        printf "%d %d %d %d\n", int(x / 65536) % 256, int(x / 256) % 256, x % 256, int(x / 16777216) % 256
      }
      exit
    }
  }' "$WORK/icon.numbers" >"$WORK/icon.rgba"
convert "$logo" -depth 8 rgba:- | od -An -v -tu1 -w4 >"$WORK/logo.rgba"
[ "$(wc -l <"$WORK/icon.rgba")" = 1024 ] || fail "the 32 x 32 icon holds $(wc -l <"$WORK/icon.rgba") pixels"
differing=$(paste -d' ' "$WORK/icon.rgba" "$WORK/logo.rgba" | awk '
  function near(shown, colour, alpha) { d = shown - colour * alpha / 255; return d < 1.01 && d > -1.01 }
  $4 != $8 || !near($1, $5, $8) || !near($2, $6, $8) || !near($3, $7, $8) { n++ }
  END { print n + 0 }')
[ "$differing" = 0 ] || fail "$differing of the icon's 1024 pixels differ from icons/32x32.png"
opaque=$(awk '$4 == 255 { n++ } END { print n + 0 }' "$WORK/icon.rgba")
[ "$opaque" -gt 100 ] || fail "the icon is almost transparent ($opaque opaque pixels)"

close_window "$id"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status: $(cat "$WORK/app.err")"
echo "ok"
