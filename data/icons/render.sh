#!/usr/bin/env bash
# Draws the hicolor PNG sizes from torimo.svg (needs rsvg-convert from
# librsvg2-bin). The PNGs are kept in the repository so a build needs no
# SVG renderer; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" torimo.svg -o "hicolor/${size}x${size}/apps/torimo.png"
done
