#!/usr/bin/env bash
# The image windows against ImageMagick on the same folder of photos.
#
#   bench/viewer/run.sh [PHOTO_DIR]
#
# Builds torimo_viewer_bench (Release, in its own build folder), installs
# ImageMagick with apt-get when `montage` is missing, makes (or reuses) the
# photos in PHOTO_DIR, then on that folder:
#   * montage -geometry +2+2 -tile 6x *.jpg sheet.png          (as asked, once)
#   * montage -geometry WxH+2+2 -tile 6x *.jpg sheet.png       (once)
#     with WxH the size Torimo's cells showed each photo;
#   * ROUNDS rounds, taking turns, of the Torimo measurement (Frm_Image and
#     Frm_GV) and of montage -define jpeg:size=WxH -geometry WxH+2+2 ...
# and prints every time, the medians and the ratio. Torimo is held to the
# first of the three montage commands that makes the sheet. Exit status 3
# when Torimo was not faster.
#
# Environment: BUILD_DIR (default <repo>/build-bench), COUNT (300),
# SIZE (3000x2000), WINDOW (WxH of the windows; default their own size),
# ROUNDS (3), JOBS (build jobs, 2), BENCH (a torimo_viewer_bench already
# built: no build step).
#
# EXIF=1 measures camera photos instead (each with a 160x120 EXIF thumbnail)
# and the desktop thumbnail cache: per round, Frm_Image with an empty cache
# (a first run), Frm_Image again with the cache that run filled (a second
# run), and montage with the JPEG size hint, taking turns. The cache is one
# of the run's own ($XDG_CACHE_HOME points into the run's temporary folder).
# It prints the median of each and the ratios Torimo / montage (targets:
# first run <= 0.25, second run <= 0.05).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
count=${COUNT:-300}
size=${SIZE:-3000x2000}
rounds=${ROUNDS:-3}
jobs=${JOBS:-2}
exif=${EXIF:-0}
suffix=
if [ "$exif" = 1 ]; then suffix=-exif; fi
photos=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/torimo-bench/photos-$count-$size$suffix}
case $rounds in '' | *[!0-9]* | 0) echo "run.sh: ROUNDS must be a number from 1" >&2; exit 2 ;; esac

if [ -n "${BENCH:-}" ]; then
    bench=$BENCH  # a torimo_viewer_bench built elsewhere
else
    echo "== build ($build, Release)"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORIMO_BUILD_BENCH=ON -DTORIMO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$jobs" --target torimo_viewer_bench
    bench=$build/bench/viewer/torimo_viewer_bench
fi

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
# One "key=value" of the benchmark's last output.
value() { sed -n "s/^$1=//p" "$work/bench.out"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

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
        echo "  montage: $montage_ms ms (CPU $montage_cpu ms), sheet $(identify -format '%wx%h' "$sheet") px"
        return 0
    fi
    times=$(tail -n 1 "$work/time.out")
    echo "  ImageMagick refused after $(awk '{ printf "%d", $1 * 1000 }' <<<"$times") ms:"
    grep -v TooManyExceptions "$work/montage.err" | sed 's/photo_[0-9]*\.jpg/photo_NNNN.jpg/' | sort -u | head -n 3 |
        sed 's/^/    /'
    return 1
}

exif_args=()
if [ "$exif" = 1 ]; then exif_args=(--exif); fi
echo "== photos ($photos)"
run_bench --photos "$photos" --count "$count" --size "$size" "${exif_args[@]}" --generate-only
# Both sides read the files from the page cache.
cat "$photos"/photo_*.jpg >/dev/null

window_args=()
if [ -n "${WINDOW:-}" ]; then window_args=(--window "$WINDOW"); fi

if [ "$exif" = 1 ]; then
    export XDG_CACHE_HOME="$work/cache"
    exif_run() { run_bench --photos "$photos" --count "$count" --size "$size" --exif --skip-gv "${window_args[@]}" "$@" >"$work/bench.out"; }
    : >"$work/first.ms" && : >"$work/second.ms" && : >"$work/hint.ms" && : >"$work/gap.ms"
    montage -version | head -n 1
    for ((round = 1; round <= rounds; ++round)); do
        echo "== round $round of $rounds"
        exif_run --empty-thumbnail-cache
        picture=$(value frm_image_picture_px)
        value frm_image_last_placed_ms >>"$work/first.ms"
        value frm_image_max_gap_ms >>"$work/gap.ms"
        echo "  Torimo, empty thumbnail cache: last picture placed $(value frm_image_last_placed_ms) ms," \
            "longest gap $(value frm_image_max_gap_ms) ms, CPU $(value frm_image_cpu_ms) ms"
        exif_run
        value frm_image_last_placed_ms >>"$work/second.ms"
        value frm_image_max_gap_ms >>"$work/gap.ms"
        echo "  Torimo, cache from the first run: last picture placed $(value frm_image_last_placed_ms) ms," \
            "longest gap $(value frm_image_max_gap_ms) ms, CPU $(value frm_image_cpu_ms) ms"
        echo "  montage -define jpeg:size=${picture} -geometry ${picture}+2+2 -tile 6x *.jpg sheet.png"
        if time_montage "$work/sheet-hint.png" -define "jpeg:size=${picture}" -geometry "${picture}+2+2"; then
            echo "$montage_ms" >>"$work/hint.ms"
            # The ratios of this round's pair (same machine load).
            awk -v t="$(tail -n 1 "$work/first.ms")" -v m="$montage_ms" 'BEGIN { printf "%.3f\n", t / m }' >>"$work/first.ratio"
            awk -v t="$(tail -n 1 "$work/second.ms")" -v m="$montage_ms" 'BEGIN { printf "%.3f\n", t / m }' >>"$work/second.ratio"
        fi
    done
    [ -s "$work/hint.ms" ] || { echo "run.sh: montage made no sheet" >&2; exit 1; }
    first=$(median <"$work/first.ms") second=$(median <"$work/second.ms") hint=$(median <"$work/hint.ms")
    fmedian() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    echo "== result ($count camera photos of $size with EXIF thumbnails, median of $rounds round(s); load $(cut -d' ' -f1-3 /proc/loadavg))"
    echo "montage with the size hint: $hint ms [$(paste -sd' ' "$work/hint.ms")]"
    echo "Torimo Frm_Image, first run (empty cache): $first ms [$(paste -sd' ' "$work/first.ms")]," \
        "median of the paired ratios $(fmedian <"$work/first.ratio") x montage [$(paste -sd' ' "$work/first.ratio")] (target <= 0.25)"
    echo "Torimo Frm_Image, second run (cache kept): $second ms [$(paste -sd' ' "$work/second.ms")]," \
        "median of the paired ratios $(fmedian <"$work/second.ratio") x montage [$(paste -sd' ' "$work/second.ratio")] (target <= 0.05)"
    echo "longest event-loop gap: $(sort -n "$work/gap.ms" | tail -n 1) ms"
    exit 0
fi
torimo() { run_bench --photos "$photos" --count "$count" --size "$size" "${window_args[@]}" >"$work/bench.out"; }

echo "== Torimo (round 1 of $rounds)"
torimo
cat "$work/bench.out"
picture=$(value frm_image_picture_px)
[ -n "$picture" ] || { echo "run.sh: no picture size in the benchmark's output" >&2; exit 1; }
: >"$work/torimo.ms" && : >"$work/torimo.cpu" && : >"$work/gap.ms" && : >"$work/gv.ms" && : >"$work/hint.ms" && : >"$work/hint.cpu"
record_torimo() {
    value frm_image_last_placed_ms >>"$work/torimo.ms"
    value frm_image_cpu_ms >>"$work/torimo.cpu"
    value frm_image_max_gap_ms >>"$work/gap.ms"
    value frm_gv_last_picture_ms >>"$work/gv.ms"
}
record_torimo

montage -version | head -n 1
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
#    photo at 1/8 scale as Qt's reader does: the same decoding work as
#    Torimo. Taking turns with Torimo, so both see the same machine load.
hint_args=(-define "jpeg:size=${picture}" -geometry "${picture}+2+2")
for ((round = 1; round <= rounds; ++round)); do
    if ((round > 1)); then
        echo "== Torimo (round $round of $rounds)"
        torimo
        record_torimo
        echo "  Frm_Image: last picture placed $(value frm_image_last_placed_ms) ms (CPU $(value frm_image_cpu_ms) ms)," \
            "longest gap $(value frm_image_max_gap_ms) ms; Frm_GV: last picture $(value frm_gv_last_picture_ms) ms"
    fi
    echo "== ImageMagick 3 (round $round of $rounds): montage -define jpeg:size=${picture} -geometry ${picture}+2+2 -tile 6x *.jpg sheet.png"
    if time_montage "$work/sheet-hint.png" "${hint_args[@]}"; then
        echo "$montage_ms" >>"$work/hint.ms"
        echo "$montage_cpu" >>"$work/hint.cpu"
    fi
done

torimo_ms=$(median <"$work/torimo.ms")
hint_ms=
[ -s "$work/hint.ms" ] && hint_ms=$(median <"$work/hint.ms")
ratio() { awk -v t="$torimo_ms" -v m="$1" 'BEGIN { if (t <= 0) t = 1; printf "%.2f", m / t }'; }
list() { paste -sd' ' "$1"; }

echo "== result ($count photos of $size, median of $rounds round(s); all rounds in brackets)"
echo "Torimo Frm_Image, folder change -> last picture placed: $torimo_ms ms [$(list "$work/torimo.ms")]," \
    "CPU $(median <"$work/torimo.cpu") ms [$(list "$work/torimo.cpu")]"
echo "  longest event-loop gap: $(sort -n "$work/gap.ms" | tail -n 1) ms at most [$(list "$work/gap.ms")]"
echo "Torimo Frm_GV (picture mode), folder change -> last picture: $(median <"$work/gv.ms") ms [$(list "$work/gv.ms")]"
report() {
    if [ -n "$2" ]; then
        echo "$1: $2 ms$3, ratio montage / Torimo $(ratio "$2")"
    else
        echo "$1: refused by ImageMagick, no time"
    fi
}
report "montage 1 (-geometry +2+2, as asked)" "$literal_ms" ""
report "montage 2 (-geometry ${picture}+2+2)" "$same_ms" ""
if [ -n "$hint_ms" ]; then
    report "montage 3 (-geometry ${picture}+2+2, jpeg:size hint)" "$hint_ms" \
        " [$(list "$work/hint.ms")], CPU $(median <"$work/hint.cpu") ms [$(list "$work/hint.cpu")]"
else
    report "montage 3 (-geometry ${picture}+2+2, jpeg:size hint)" "" ""
fi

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
