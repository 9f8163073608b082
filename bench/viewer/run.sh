#!/usr/bin/env bash
# The image windows against ImageMagick on the same folder of photos.
#
#   bench/viewer/run.sh [PHOTO_DIR]
#
# Builds torimo_viewer_bench (Release, in its own build folder), installs
# ImageMagick with apt-get when `montage` is missing, makes (or reuses) the
# photos in PHOTO_DIR, measures Frm_Image and Frm_GV, then times on the same
# folder
#   montage -geometry +2+2 -tile 6x *.jpg sheet.png
# and the same sheet with each tile at the size Torimo's cells showed it
# (-geometry WxH+2+2), and prints the times and ratios. Exit status 3 when
# Torimo was not faster than montage.
#
# Environment: BUILD_DIR (default <repo>/build-bench), COUNT (300),
# SIZE (3000x2000), WINDOW (WxH of the windows; default their own size),
# JOBS (build jobs, 2).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
count=${COUNT:-300}
size=${SIZE:-3000x2000}
jobs=${JOBS:-2}
photos=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/torimo-bench/photos-$count-$size}

echo "== build ($build, Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORIMO_BUILD_BENCH=ON -DTORIMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target torimo_viewer_bench
bench=$build/bench/viewer/torimo_viewer_bench

if ! command -v montage >/dev/null 2>&1; then
    echo "== montage is missing: installing ImageMagick"
    sudo=
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq imagemagick >/dev/null
    command -v montage >/dev/null 2>&1 || { echo "run.sh: montage still missing after installing ImageMagick" >&2; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/torimo-bench-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# The browser engine under the page view talks a lot on stderr; it goes to a
# file that is shown only when the benchmark fails.
run_bench() {
    if ! "$bench" "$@" 2>"$work/bench.err"; then
        echo "run.sh: torimo_viewer_bench failed; its errors:" >&2
        grep -v '^\s*$' "$work/bench.err" | tail -n 30 >&2
        exit 1
    fi
}

echo "== photos ($photos)"
run_bench --photos "$photos" --count "$count" --size "$size" --generate-only

# Both sides read the files from the page cache.
cat "$photos"/photo_*.jpg >/dev/null

echo "== Torimo"
window_args=()
if [ -n "${WINDOW:-}" ]; then window_args=(--window "$WINDOW"); fi
run_bench --photos "$photos" --count "$count" --size "$size" "${window_args[@]}" | tee "$work/bench.out"
torimo_ms=$(sed -n 's/^frm_image_last_placed_ms=//p' "$work/bench.out")
[ -n "$torimo_ms" ] || { echo "run.sh: no Frm_Image time in the benchmark's output" >&2; exit 1; }

torimo_cpu=$(sed -n 's/^frm_image_cpu_ms=//p' "$work/bench.out")
picture=$(sed -n 's/^frm_image_picture_px=//p' "$work/bench.out")
montage -version | head -n 1

run_montage() {
    local sheet=$1
    shift
    (cd "$photos" && montage "$@" -tile 6x *.jpg "$sheet") 2>"$work/montage.err"
}

# Times one montage run in the photo folder: sets montage_ms (wall) and
# montage_cpu (user + system), or leaves them empty when ImageMagick fails.
time_montage() {
    local sheet=$1
    shift
    rm -f "$sheet"
    montage_ms= montage_cpu=
    local TIMEFORMAT='%R %U %S' times
    if { time run_montage "$sheet" "$@"; } 2>"$work/time.out"; then
        times=$(tail -n 1 "$work/time.out")
        montage_ms=$(awk '{ printf "%d", $1 * 1000 }' <<<"$times")
        montage_cpu=$(awk '{ printf "%d", ($2 + $3) * 1000 }' <<<"$times")
        echo "  $montage_ms ms (CPU $montage_cpu ms), sheet $(identify -format '%wx%h' "$sheet") px"
        return 0
    fi
    times=$(tail -n 1 "$work/time.out")
    echo "  ImageMagick refused after $(awk '{ printf "%d", $1 * 1000 }' <<<"$times") ms:"
    grep -v TooManyExceptions "$work/montage.err" | sed 's/photo_[0-9]*\.jpg/photo_NNNN.jpg/' | sort -u | head -n 3 |
        sed 's/^/    /'
    return 1
}

ratio() {
    awk -v t="$torimo_ms" -v m="$1" 'BEGIN { if (t <= 0) t = 1; printf "%.2f", m / t }'
}

# 1. The command as asked for. "-geometry +2+2" names no tile size, so every
#    tile keeps the photo's full size (a sheet 18024 px wide). montage reads
#    every photo whole before it places any, and Debian's ImageMagick policy
#    (pixel cache: 256MiB memory, 1GiB disk; 16KP wide) holds about 28 of
#    these photos, so ImageMagick refuses this folder.
echo "== ImageMagick 1: montage -geometry +2+2 -tile 6x *.jpg sheet.png"
time_montage "$work/sheet.png" -geometry +2+2 || true
literal_ms=$montage_ms

# 2. The same contact sheet as Torimo's: each photo at the size the sheet's
#    cells showed it, 2 px apart, six columns. montage still reads every
#    photo whole first, so the same policy refuses it too.
echo "== ImageMagick 2: montage -geometry ${picture}+2+2 -tile 6x *.jpg sheet.png"
time_montage "$work/sheet-cells.png" -geometry "${picture}+2+2" || true
same_ms=$montage_ms

# 3. As 2, with the JPEG coder told the size needed, so that it decodes each
#    photo at 1/8 scale as Qt's reader does: the same decoding work as Torimo.
echo "== ImageMagick 3: montage -define jpeg:size=${picture} -geometry ${picture}+2+2 -tile 6x *.jpg sheet.png"
time_montage "$work/sheet-hint.png" -define "jpeg:size=${picture}" -geometry "${picture}+2+2" || true
hint_ms=$montage_ms hint_cpu=$montage_cpu

echo "== result"
echo "Torimo Frm_Image, folder change -> last of $count pictures placed: $torimo_ms ms (CPU $torimo_cpu ms)"
report() {
    if [ -n "$2" ]; then
        echo "$1: $2 ms, ratio montage / Torimo $(ratio "$2")"
    else
        echo "$1: refused by ImageMagick, no time"
    fi
}
report "montage 1 (-geometry +2+2, as asked)             " "$literal_ms"
report "montage 2 (-geometry ${picture}+2+2)                  " "$same_ms"
report "montage 3 (-geometry ${picture}+2+2, jpeg:size hint)  " "$hint_ms"

# Torimo is held to the first montage that made the sheet.
against=${literal_ms:-${same_ms:-$hint_ms}}
if [ -z "$against" ]; then
    echo "run.sh: no montage run made the sheet" >&2
    exit 1
fi
if [ "$torimo_ms" -lt "$against" ]; then
    echo "target (Torimo faster than montage): met"
else
    echo "target (Torimo faster than montage): NOT met"
    exit 3
fi
