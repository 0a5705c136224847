#!/bin/sh
# Renders the PNG icons of the hicolor theme from zubvantry.svg; run it after
# changing the drawing and commit the PNGs (needs rsvg-convert, librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" zubvantry.svg -o "zubvantry-$size.png"
done
