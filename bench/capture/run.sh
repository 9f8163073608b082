#!/usr/bin/env bash
# torimo-capture against the plain tools, whole processes side by side:
#
#   * with every answer delayed by DELAY ms (20: a server across a network;
#     served by delay_server.py):
#       - `torimo-capture scan` of a generated gallery (a start page linking
#         PAGES pages) against `curl --parallel --parallel-max 8` fetching the
#         same pages (goal: <= 1.2x);
#       - `torimo-capture save` of FILES files of 50 KB against
#         `curl --parallel --parallel-max 8` (goal: <= 1.2x), `aria2c -j8`
#         and `wget -nc -i` (goal: ahead of both);
#   * on loopback without delay (nginx): the scan against one sequential
#     `curl` run over the same pages (goal: <= 1.3x);
#   * a 1 GB download: peak memory (goal: < 30 MB) and CPU time against
#     `curl -o` of the same file (goal: <= 1.1x).
#
# The tools take turns (the order alternates every round); each ratio is
# the median over the rounds of the ratio within one round. Missing tools
# (nginx, curl, wget, aria2c, GNU time) are installed from the Debian
# packages when the script runs as root.
#
#   bench/capture/run.sh [--rounds N] [--pages N] [--entries N] [--files N]
#                        [--delay MS] [--per-host N] [--no-big] [--keep]
#
# --per-host N is passed to torimo-capture's scan and save (its connections
# to one server; without it, its default of 4).
# --entries is the number of photos per page (60: pages of about 19 KB).
#
# BUILD_DIR (default build-benchc in the repository) is the Release build
# folder used for torimo-capture; TORIMO_CAPTURE=path uses a torimo-capture
# built elsewhere instead. Exit status 1 when a goal is missed.
set -euo pipefail

rounds=5
pages=300
entries=60
files=1000
delay=20
big=1
keep=0
per_host=
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --pages) pages=$2; shift 2 ;;
        --entries) entries=$2; shift 2 ;;
        --files) files=$2; shift 2 ;;
        --delay) delay=$2; shift 2 ;;
        --per-host) per_host=$2; shift 2 ;;
        --no-big) big=0; shift ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$repo/build-benchc}

say() { printf '%s\n' "$*" >&2; }

# --- tools -------------------------------------------------------------------
apt_updated=0
install_pkg() {
    if [ "$(id -u)" != 0 ]; then
        say "missing $1 and not root: install it (apt-get install $1) and run again"
        return 1
    fi
    if [ $apt_updated = 0 ]; then
        apt-get update -qq >/dev/null || true
        apt_updated=1
    fi
    # No service is started on install where policy-rc.d forbids it; the
    # nginx we run below is our own, on our own port.
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null
}
need() {  # command package
    command -v "$1" >/dev/null 2>&1 || [ -x "$1" ] || install_pkg "$2"
}
need curl curl
need wget wget
need aria2c aria2
need /usr/bin/time time
need python3 python3
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx_bin" ]; then
    install_pkg nginx-light || install_pkg nginx || true
    nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
fi

# --- build -------------------------------------------------------------------
if [ -n "${TORIMO_CAPTURE:-}" ]; then
    tc=$TORIMO_CAPTURE   # a torimo-capture built elsewhere
    say "== using $tc"
else
    say "== building torimo-capture (Release) in $build"
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target torimo-capture >/dev/null
    tc=$build/src/capture/torimo-capture
    [ -x "$tc" ] || tc=$(find "$build" -type f -name torimo-capture -perm -u+x | head -n 1)
fi
[ -n "$tc" ] && [ -x "$tc" ] || { say "torimo-capture was not built"; exit 1; }

# --- work folder and server --------------------------------------------------
work=$(mktemp -d /tmp/torimo-capture-bench.XXXXXX)
chmod 755 "$work"
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    if [ $keep = 1 ]; then say "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
origin="http://127.0.0.1:$port"

# The gallery: index.html links to p001.html ... (some links upper-case, as
# old pages write them); each page is Shift_JIS with ENTRIES entries, each a
# thumbnail (src=) linking to its photo (href=), between caption text.
# expected.txt holds every address the scan must print.
say "== generating the site ($pages pages of $entries entries, $files files) in $work/site"
python3 - "$work/site" "$origin" "$pages" "$files" "$entries" <<'PY'
import os, random, sys
root, origin, pages, files, entries = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
gallery = os.path.join(root, "gallery")
os.makedirs(gallery)
base = origin + "/gallery/"
expected = []
caption = "春の京都で撮影した写真です。壁紙としてのご利用はご自由にどうぞ。"
links = []
for p in range(1, pages + 1):
    name = "p%03d.html" % p
    links.append('<li><%s="%s">ページ %d</a></li>' % ("A HREF" if p % 2 else "a href", name, p))
    body = ['<html><head><meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">',
            '<title>ギャラリー %d</title></head><body background="img/bg.gif"><table>' % p]
    expected.append(base + "img/bg.gif")
    for i in range(entries):
        photo = "photo/%03d/%03d_%02d.jpg" % (p, p, i)
        thumb = "thumb/%03d/%03d_%02d.gif" % (p, p, i)
        body.append('<tr><td><a href="%s"><img src="%s" width=120 height=90 border=0></a></td>'
                    '<td>%s 第%d番</td></tr>' % (photo, thumb, caption * 3, i))
        expected += [base + thumb, base + photo]
    body.append('</table><a href="index.html">もどる</a></body></html>')
    with open(os.path.join(gallery, name), "wb") as f:
        f.write("\n".join(body).encode("cp932"))
index = ['<html><head><meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">',
         '<title>ギャラリー</title></head><body><img src="img/logo.gif"><ul>'] + links + ['</ul></body></html>']
with open(os.path.join(gallery, "index.html"), "wb") as f:
    f.write("\n".join(index).encode("cp932"))
expected.insert(0, base + "img/logo.gif")
seen = set()
with open(os.path.join(root, "..", "expected.txt"), "w") as f:
    for a in expected:
        if a not in seen:
            seen.add(a)
            f.write(a + "\n")
with open(os.path.join(root, "..", "pages.txt"), "w") as f:
    f.write(base + "index.html\n")
    for p in range(1, pages + 1):
        f.write(base + "p%03d.html\n" % p)
# Files of 50 KB of random bytes.
os.makedirs(os.path.join(root, "files"))
rnd = random.Random(7)
with open(os.path.join(root, "..", "list.txt"), "w") as lst:
    for i in range(files):
        name = "f%04d.jpg" % i
        with open(os.path.join(root, "files", name), "wb") as f:
            f.write(rnd.randbytes(50 * 1024))
        lst.write(origin + "/files/" + name + "\n")
PY
chmod -R a+rX "$work/site"

server=
if [ -x "$nginx_bin" ]; then
    mkdir -p "$work/nginx"
    cat > "$work/nginx/nginx.conf" <<EOF
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 60;
    keepalive_requests 100000;
    default_type application/octet-stream;
    types { text/html html htm; image/jpeg jpg; image/gif gif; }
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/site;
    }
}
EOF
    "$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
    server_pid=$!
    server="nginx $("$nginx_bin" -v 2>&1 | sed 's/.*\///')"
else
    say "nginx is not available: serving with python3 http.server (HTTP/1.1), which may itself be the bottleneck"
    python3 -m http.server --protocol HTTP/1.1 --bind 127.0.0.1 --directory "$work/site" "$port" >/dev/null 2>&1 &
    server_pid=$!
    server="python3 http.server"
fi
for _ in $(seq 100); do
    curl -fs -o /dev/null "$origin/gallery/index.html" && break
    sleep 0.1
done
curl -fs -o /dev/null "$origin/gallery/index.html" || { say "the server did not start"; exit 1; }

# --- helpers -----------------------------------------------------------------
# measure FILE COMMAND...: runs COMMAND (redirections pass through) and
# writes its wall-clock seconds and its CPU seconds (user + system) to FILE.
cat > "$work/measure.py" <<'PY'
import resource, subprocess, sys, time
# Children's times survive exec, so a launcher's (pyenv's) are taken off.
ru0 = resource.getrusage(resource.RUSAGE_CHILDREN)
t0 = time.perf_counter()
rc = subprocess.call(sys.argv[2:])
wall = time.perf_counter() - t0
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = ru.ru_utime + ru.ru_stime - ru0.ru_utime - ru0.ru_stime
with open(sys.argv[1], "w") as f:
    f.write("%.3f %.3f\n" % (wall, cpu))
sys.exit(rc)
PY
measure() { local out=$1; shift; python3 "$work/measure.py" "$out" "$@"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }

status=0

# The delayed server beside nginx, on a port of its own.
dport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
dorigin="http://127.0.0.1:$dport"
python3 "$repo/bench/capture/delay_server.py" "$work/site" "$dport" "$delay" &
delay_pid=$!
for _ in $(seq 100); do
    curl -fs -o /dev/null "$dorigin/gallery/index.html" && break
    sleep 0.1
done
stop_delay() { kill "$delay_pid" 2>/dev/null || true; wait "$delay_pid" 2>/dev/null || true; }
trap 'stop_delay; cleanup' EXIT

status=0
pratio() { python3 -c "print('%.3f' % ($1 / $2))"; }
verdict() { python3 -c "print('met' if $1 else 'MISSED')"; }

# curl configurations: every page (or file) of a list to /dev/null (or a folder).
curl_cfg() {  # list origin output-dir|"" > cfg
    sed "s#^$origin#$2#" "$1" | while read -r url; do
        if [ -n "$3" ]; then
            printf 'url = "%s"\noutput = "%s/%s"\n' "$url" "$3" "${url##*/}"
        else
            printf 'url = "%s"\noutput = "/dev/null"\n' "$url"
        fi
    done
}
page_count=$(wc -l < "$work/pages.txt")
page_bytes=$(du -sb "$work/site/gallery" | cut -f1)
curl_cfg "$work/pages.txt" "$origin" "" > "$work/pages-loop.cfg"
curl_cfg "$work/pages.txt" "$dorigin" "" > "$work/pages-delay.cfg"
sed "s#^$origin#$dorigin#" "$work/list.txt" > "$work/list-delay.txt"

# run_pair NAME PEER_CMD TORIMO_CMD: one round of both, order alternating;
# appends the wall times and their ratio to the arrays named after NAME.
declare -A T_WALL P_WALL T_CPU P_CPU RATIOS
round_pair() {  # name round peer-command torimo-command
    local name=$1 r=$2 peer=$3 ours=$4 tw tc_ pw pc
    prepare_$name
    if [ $((r % 2)) = 1 ]; then
        measure "$work/m" bash -c "$peer" || true; read -r pw pc < "$work/m"
        prepare_$name
        measure "$work/m" bash -c "$ours" || true; read -r tw tc_ < "$work/m"
    else
        measure "$work/m" bash -c "$ours" || true; read -r tw tc_ < "$work/m"
        prepare_$name
        measure "$work/m" bash -c "$peer" || true; read -r pw pc < "$work/m"
    fi
    T_WALL[$name]+="$tw "; P_WALL[$name]+="$pw "; T_CPU[$name]+="$tc_ "; P_CPU[$name]+="$pc "
    RATIOS[$name]+="$(pratio "$tw" "$pw") "
    say "   round $r $name: torimo-capture $tw s (CPU $tc_ s), peer $pw s (CPU $pc s)"
}
prepare_scan_delay() { :; }
prepare_scan_loop() { :; }
prepare_save() { rm -rf "$work/out-t" "$work/out-p"; mkdir -p "$work/out-t" "$work/out-p"; }
prepare_save_curl() { prepare_save; }
prepare_save_aria2() { prepare_save; }
prepare_save_wget() { prepare_save; }

tc_opts=${per_host:+--per-host $per_host}
scan_cmd="'$tc' scan $tc_opts '$dorigin/gallery/index.html' > '$work/found-delay.txt' 2> '$work/scan.err'"
scan_loop_cmd="'$tc' scan $tc_opts '$origin/gallery/index.html' > '$work/found.txt' 2> '$work/scan.err'"
save_cmd="'$tc' save $tc_opts '$work/out-t' < '$work/list-delay.txt' > '$work/save.out' 2> '$work/save.err'"
curl_cfg "$work/list.txt" "$dorigin" "$work/out-p" > "$work/files-delay.cfg"

say "== $rounds rounds; scan of $page_count pages ($((page_bytes / 1024)) KB), save of $files files of 50 KB; delay $delay ms"
for r in $(seq "$rounds"); do
    round_pair scan_delay "$r" "curl -s --no-progress-meter --parallel --parallel-max 8 -K '$work/pages-delay.cfg' 2>/dev/null" "$scan_cmd"
    round_pair scan_loop "$r" "curl -s -K '$work/pages-loop.cfg'" "$scan_loop_cmd"
    round_pair save_curl "$r" "curl -s --no-progress-meter --parallel --parallel-max 8 -K '$work/files-delay.cfg' 2>/dev/null" "$save_cmd"
    round_pair save_aria2 "$r" "aria2c -q -j8 -x1 --auto-file-renaming=false --allow-overwrite=false -i '$work/list-delay.txt' -d '$work/out-p'" "$save_cmd"
    round_pair save_wget "$r" "wget -q -nc -i '$work/list-delay.txt' -P '$work/out-p'" "$save_cmd"
done
# Both scans list the same addresses in the same order, and exactly those
# the site holds.
if ! cmp -s "$work/found.txt" <(sed "s#^$dorigin#$origin#" "$work/found-delay.txt"); then
    say "!! the scan with delay did not print the addresses of the loopback scan in the same order"
    status=1
fi
if ! cmp -s <(sort "$work/found.txt") <(sort "$work/expected.txt"); then
    say "!! the scan did not print exactly the expected addresses ($(wc -l < "$work/found.txt") printed, $(wc -l < "$work/expected.txt") expected)"
    status=1
fi
if ! diff -rq "$work/site/files" "$work/out-t" >/dev/null; then
    say "!! torimo-capture save did not write the same files as served"
    status=1
fi
found_count=$(wc -l < "$work/found.txt")
stop_delay

# --- a 1 GB download: memory and CPU ---------------------------------------------
big_line=
if [ $big = 1 ]; then
    avail_kb=$(df -Pk "$work" | awk 'NR==2 {print $4}')
    if [ "$avail_kb" -lt $((3 * 1024 * 1024)) ]; then
        say "== 1 GB: skipped, less than 3 GB free under $work"
    else
        mkdir -p "$work/site/big"
        truncate -s 1G "$work/site/big/large.mpg"   # sparse: made at once, served as zeros
        chmod a+r "$work/site/big/large.mpg"
        big_rss=() big_cpu=() curl_big_cpu=() big_ratio=()
        for r in $(seq 3); do
            for tool in $([ $((r % 2)) = 1 ] && echo "curl torimo" || echo "torimo curl"); do
                rm -rf "$work/out-big"; mkdir -p "$work/out-big"
                if [ $tool = curl ]; then
                    /usr/bin/time -f '%M %U %S' -o "$work/big.time" curl -s -o "$work/out-big/large.mpg" "$origin/big/large.mpg"
                    read -r rss u s_ < "$work/big.time"; curl_big_cpu+=("$(python3 -c "print($u + $s_)")")
                else
                    /usr/bin/time -f '%M %U %S' -o "$work/big.time" "$tc" save "$work/out-big" "$origin/big/large.mpg" \
                        > "$work/big.out" 2> "$work/big.err" || { say "!! the 1 GB save failed: $(cat "$work/big.out")"; status=1; }
                    read -r rss u s_ < "$work/big.time"; big_rss+=("$rss"); big_cpu+=("$(python3 -c "print($u + $s_)")")
                    size=$(stat -c %s "$work/out-big/large.mpg" 2>/dev/null || echo 0)
                    [ "$size" = 1073741824 ] || { say "!! the saved file has $size bytes, not 1073741824"; status=1; }
                fi
            done
            big_ratio+=("$(pratio "${big_cpu[-1]}" "${curl_big_cpu[-1]}")")
            say "   round $r 1 GB: torimo-capture peak ${big_rss[-1]} KB, CPU ${big_cpu[-1]} s; curl CPU ${curl_big_cpu[-1]} s"
        done
        rm -rf "$work/out-big" "$work/site/big"
        rss_med=$(median "${big_rss[@]}")
        cpu_ratio=$(median "${big_ratio[@]}")
        rss_ok=$(verdict "$rss_med < 30 * 1024"); cpu_ok=$(verdict "$cpu_ratio <= 1.1")
        [ "$rss_ok" = met ] || status=1
        [ "$cpu_ok" = met ] || status=1
        big_line=$(printf '  1 GB download: peak memory %s KB (%.1f MB) (goal < 30 MB) %s; CPU %s s vs curl %s s, paired ratio %s (goal <= 1.1) %s' \
            "$rss_med" "$(python3 -c "print($rss_med / 1024)")" "$rss_ok" "$(median "${big_cpu[@]}")" \
            "$(median "${curl_big_cpu[@]}")" "$cpu_ratio" "$cpu_ok")
    fi
fi

# --- report --------------------------------------------------------------------
line() {  # name label peer goal-expression(ratio as r)
    local name=$1 label=$2 peer=$3 goal=$4 rmed ok
    rmed=$(median ${RATIOS[$name]})
    ok=$(verdict "$(echo "$goal" | sed "s/r/$rmed/")")
    [ "$ok" = met ] || status=1
    printf '  %-34s torimo-capture %s s, %s %s s; paired ratio %s (goal %s) %s\n' "$label" \
        "$(median ${T_WALL[$name]})" "$peer" "$(median ${P_WALL[$name]})" "$rmed" "$goal" "$ok"
    printf '  %-34s CPU: torimo-capture %s s, %s %s s\n' "" "$(median ${T_CPU[$name]})" "$peer" "$(median ${P_CPU[$name]})"
}
echo
echo "torimo-capture${per_host:+ --per-host $per_host} side by side, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), medians of $rounds rounds"
echo "  site: $page_count pages ($((page_bytes / 1024)) KB, $found_count addresses), $files files of 50 KB"
echo "  delayed server: every answer after $delay ms (delay_server.py); loopback: $server"
line scan_delay "scan, $delay ms delay:" "curl --parallel-max 8" "r <= 1.2"
line scan_loop "scan, loopback:" "curl (sequential)" "r <= 1.3"
line save_curl "save, $delay ms delay:" "curl --parallel-max 8" "r <= 1.2"
line save_aria2 "save, $delay ms delay:" "aria2c -j8" "r < 1.0"
line save_wget "save, $delay ms delay:" "wget -nc -i" "r < 1.0"
[ -n "$big_line" ] && echo "$big_line"
exit $status
