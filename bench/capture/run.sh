#!/usr/bin/env bash
# torimo-capture against the plain tools, on loopback:
#
#   * `torimo-capture scan` of a generated gallery site (a start page linking
#     to PAGES pages full of media references) against one `curl` run that
#     fetches the same pages (goal: scan within 1.5x of curl);
#   * `torimo-capture save` of FILES small files against `wget -nc -i` of the
#     same list (goal: no slower than wget);
#   * the peak memory of `torimo-capture save` for a 1 GB file (goal: under
#     100 MB).
#
# The site is served by nginx (keep-alive, sendfile), so the server is not
# what is measured; it is installed from the Debian packages when missing,
# as are curl, wget and GNU time. Each timing is the median of ROUNDS runs,
# the tools taking turns.
#
#   bench/capture/run.sh [--rounds N] [--pages N] [--entries N] [--files N]
#                        [--no-big] [--keep]
#
# --entries is the number of photos per page (60: pages of about 19 KB).
#
# BUILD_DIR (default build-benchc in the repository) is the Release build
# folder used for torimo-capture. Exit status 1 when a goal is missed.
set -euo pipefail

rounds=5
pages=300
entries=60
files=1000
big=1
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --pages) pages=$2; shift 2 ;;
        --entries) entries=$2; shift 2 ;;
        --files) files=$2; shift 2 ;;
        --no-big) big=0; shift ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
need /usr/bin/time time
need python3 python3
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx_bin" ]; then
    install_pkg nginx-light || install_pkg nginx || true
    nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
fi

# --- build -------------------------------------------------------------------
say "== building torimo-capture (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target torimo-capture >/dev/null
tc=$build/src/capture/torimo-capture
[ -x "$tc" ] || tc=$(find "$build" -type f -name torimo-capture -perm -u+x | head -n 1)
[ -n "$tc" ] || { say "torimo-capture was not built"; exit 1; }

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
# Small files, 1 to 32 KB of random bytes.
os.makedirs(os.path.join(root, "files"))
rnd = random.Random(7)
with open(os.path.join(root, "..", "list.txt"), "w") as lst:
    for i in range(files):
        name = "f%04d.jpg" % i
        with open(os.path.join(root, "files", name), "wb") as f:
            f.write(rnd.randbytes(rnd.randint(1024, 32 * 1024)))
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

# --- scan against curl ---------------------------------------------------------
page_count=$(wc -l < "$work/pages.txt")
page_bytes=$(du -sb "$work/site/gallery" | cut -f1)
: > "$work/curl-pages.cfg"
while read -r url; do
    printf 'url = "%s"\noutput = "/dev/null"\n' "$url" >> "$work/curl-pages.cfg"
done < "$work/pages.txt"

say "== scan: torimo-capture scan vs curl of the same $page_count pages ($((page_bytes / 1024)) KB), $rounds rounds"
scan_times=() curl_times=() scan_cpu=() curl_cpu=()
for r in $(seq "$rounds"); do
    measure "$work/m" curl -s -K "$work/curl-pages.cfg" || say "!! curl failed"
    read -r w c < "$work/m"; curl_times+=("$w"); curl_cpu+=("$c")
    measure "$work/m" "$tc" scan "$origin/gallery/index.html" > "$work/found.txt" 2> "$work/scan.err" || true
    read -r w c < "$work/m"; scan_times+=("$w"); scan_cpu+=("$c")
    say "   round $r: curl ${curl_times[-1]} s (CPU ${curl_cpu[-1]} s), torimo-capture scan ${scan_times[-1]} s (CPU ${scan_cpu[-1]} s)"
done
if ! cmp -s <(sort "$work/found.txt") <(sort "$work/expected.txt"); then
    say "!! the scan did not print exactly the expected addresses ($(wc -l < "$work/found.txt") printed, $(wc -l < "$work/expected.txt") expected)"
    status=1
fi
found_count=$(wc -l < "$work/found.txt")

# --- save against wget ---------------------------------------------------------
say "== save: torimo-capture save vs wget -nc -i of the same $files files, $rounds rounds"
save_times=() wget_times=() save_cpu=() wget_cpu=()
for r in $(seq "$rounds"); do
    rm -rf "$work/out-torimo" "$work/out-wget"
    mkdir -p "$work/out-torimo" "$work/out-wget"
    # The order alternates so neither tool always finds the caches warm.
    if [ $((r % 2)) = 1 ]; then order="wget torimo"; else order="torimo wget"; fi
    for tool in $order; do
        if [ $tool = wget ]; then
            measure "$work/m" wget -q -nc -i "$work/list.txt" -P "$work/out-wget" || true
            read -r w c < "$work/m"; wget_times+=("$w"); wget_cpu+=("$c")
        else
            measure "$work/m" "$tc" save "$work/out-torimo" < "$work/list.txt" > "$work/save.out" 2> "$work/save.err" || true
            read -r w c < "$work/m"; save_times+=("$w"); save_cpu+=("$c")
        fi
    done
    say "   round $r: wget ${wget_times[-1]} s (CPU ${wget_cpu[-1]} s), torimo-capture save ${save_times[-1]} s (CPU ${save_cpu[-1]} s)"
done
if ! diff -rq "$work/site/files" "$work/out-torimo" >/dev/null; then
    say "!! torimo-capture save did not write the same files as served"
    status=1
fi
if ! diff -rq "$work/site/files" "$work/out-wget" >/dev/null; then
    say "!! wget did not write the same files as served"
fi
rm -rf "$work/out-torimo" "$work/out-wget"

# --- memory for a 1 GB file ----------------------------------------------------
big_rss= big_time=
if [ $big = 1 ]; then
    avail_kb=$(df -Pk "$work" | awk 'NR==2 {print $4}')
    if [ "$avail_kb" -lt $((3 * 1024 * 1024)) ]; then
        say "== memory: skipped, less than 3 GB free under $work"
    else
        say "== memory: torimo-capture save of a 1 GB file"
        mkdir -p "$work/site/big" "$work/out-big"
        truncate -s 1G "$work/site/big/large.mpg"   # sparse: made at once, served as zeros
        chmod a+r "$work/site/big/large.mpg"
        /usr/bin/time -v -o "$work/big.time" "$tc" save "$work/out-big" "$origin/big/large.mpg" \
            > "$work/big.out" 2> "$work/big.err" || { say "!! the 1 GB save failed: $(cat "$work/big.out")"; status=1; }
        big_rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/big.time")
        big_time=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/big.time")
        size=$(stat -c %s "$work/out-big/large.mpg" 2>/dev/null || echo 0)
        [ "$size" = 1073741824 ] || { say "!! the saved file has $size bytes, not 1073741824"; status=1; }
        rm -rf "$work/out-big" "$work/site/big"
    fi
fi

# --- report --------------------------------------------------------------------
scan_med=$(median "${scan_times[@]}")
curl_med=$(median "${curl_times[@]}")
save_med=$(median "${save_times[@]}")
wget_med=$(median "${wget_times[@]}")
scan_ratio=$(ratio "$scan_med" "$curl_med")
save_ratio=$(ratio "$save_med" "$wget_med")
scan_cpu_med=$(median "${scan_cpu[@]}") curl_cpu_med=$(median "${curl_cpu[@]}")
save_cpu_med=$(median "${save_cpu[@]}") wget_cpu_med=$(median "${wget_cpu[@]}")
verdict() { python3 -c "print('met' if $1 else 'MISSED')"; }
scan_ok=$(verdict "$scan_ratio <= 1.5")
save_ok=$(verdict "$save_ratio <= 1.0")
[ "$scan_ok" = met ] || status=1
[ "$save_ok" = met ] || status=1

echo
echo "torimo-capture on loopback ($server), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), medians of $rounds rounds"
printf '  scan %d pages (%d KB, %d addresses found): %s s; curl of the same pages: %s s; ratio %s (goal <= 1.5) %s\n' \
    "$page_count" "$((page_bytes / 1024))" "$found_count" "$scan_med" "$curl_med" "$scan_ratio" "$scan_ok"
printf '      CPU time (user + system): torimo-capture %s s, curl %s s\n' "$scan_cpu_med" "$curl_cpu_med"
printf '  save %d files: %s s; wget -nc -i: %s s; ratio %s (goal <= 1.0) %s\n' \
    "$files" "$save_med" "$wget_med" "$save_ratio" "$save_ok"
printf '      CPU time (user + system): torimo-capture %s s, wget %s s\n' "$save_cpu_med" "$wget_cpu_med"
if [ -n "$big_rss" ]; then
    rss_ok=$(verdict "$big_rss < 100 * 1024")
    [ "$rss_ok" = met ] || status=1
    printf '  save of a 1 GB file: peak memory %d KB (%.1f MB), %s elapsed (goal < 100 MB) %s\n' \
        "$big_rss" "$(python3 -c "print($big_rss / 1024)")" "$big_time" "$rss_ok"
fi
exit $status
