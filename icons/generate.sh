#!/usr/bin/env bash
# Redraws every icon file from web/public/favicon.svg. Run it by hand after the logo changes and
# commit the results; the build only reads icons/32x32.png.
# Needs rsvg-convert (librsvg2-bin), ImageMagick's convert and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")/.."
svg=web/public/favicon.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

draw() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$svg" --output "$2"; }

for size in 16 24 32 48 64 128 256 512; do
  draw "$size" "$work/$size.png"
done

cp "$work/32.png" icons/32x32.png
cp "$work/128.png" icons/128x128.png
cp "$work/256.png" icons/128x128@2x.png
cp "$work/128.png" web/public/favicon.png
png2icns icons/icon.icns "$work/16.png" "$work/32.png" "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null
/usr/bin/convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" icons/icon.ico
