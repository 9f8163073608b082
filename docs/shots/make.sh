#!/usr/bin/env bash
# Takes the README's screenshots on Xvfb: 1280x800 at 100 %, and 2560x1600
# at 200 % (the same 1280x800 desktop on a display scaled to 200 %).
#   docs/shots/make.sh   (XVFB_DISPLAY picks the display number, default 99)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$repo/build-shots}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORIMO_BUILD_SHOTS=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target torimo_shots >/dev/null
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
display=":${XVFB_DISPLAY:-99}"
shoot() {  # SCREEN SCALE SUFFIX
  Xvfb "$display" -screen 0 "$1" >/dev/null 2>&1 &
  local xvfb=$!
  sleep 1
  DISPLAY="$display" QT_SCALE_FACTOR="$2" "$build/docs/shots/torimo_shots" "$repo/docs" "$3" || { kill $xvfb; return 1; }
  kill $xvfb
  wait $xvfb 2>/dev/null || true
}
shoot 1280x800x24 1 ""
shoot 2560x1600x24 2 "-200"
