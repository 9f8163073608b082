#!/usr/bin/env bash
# Start-up of torimo against a program that only shows a QWebEngineView:
# milliseconds from exec to the main window mapped on the X display, the two
# taking turns, ROUNDS times. Prints every pair, the medians and the median
# of the paired ratios (torimo / peer).
#
#   bench/startup/run.sh            # on DISPLAY, or on a new Xvfb :${XVFB_DISPLAY:-99}
# Environment: BUILD_DIR (build-bench), BUILD_TYPE (Release), ROUNDS (15), JOBS (2),
# XVFB_DISPLAY, PEER (another program in the peer's place, e.g. an older
# torimo build, to compare two builds).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$repo/build-bench}"
rounds="${ROUNDS:-15}"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTORIMO_BUILD_BENCH=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target torimo torimo_startup_peer torimo_map_timer >/dev/null

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=":${XVFB_DISPLAY:-99}"
  Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
fi
home="$(mktemp -d)"
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$home"; }
trap cleanup EXIT
# Both start in the same empty home; Torimo's working files are made by the
# first round that is not counted.
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

timer="$build/bench/startup/torimo_map_timer"
torimo="$build/src/app/torimo"
peer="${PEER:-$build/bench/startup/torimo_startup_peer}"
"$timer" "$torimo" >/dev/null 2>&1 || true
"$timer" "$peer" >/dev/null 2>&1 || true

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
ts=(); ps=(); ratios=()
for i in $(seq 1 "$rounds"); do
  if (( i % 2 )); then
    t=$("$timer" "$torimo" 2>/dev/null); p=$("$timer" "$peer" 2>/dev/null)
  else
    p=$("$timer" "$peer" 2>/dev/null); t=$("$timer" "$torimo" 2>/dev/null)
  fi
  r=$(awk -v a="$t" -v b="$p" 'BEGIN { printf "%.3f", a / b }')
  printf 'round %2d  torimo %7.1f ms  peer %7.1f ms  ratio %s\n' "$i" "$t" "$p" "$r"
  ts+=("$t"); ps+=("$p"); ratios+=("$r")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median torimo $(median "${ts[@]}") ms, peer $(median "${ps[@]}") ms, median ratio $(median "${ratios[@]}")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
