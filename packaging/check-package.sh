#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks it as
# CI would: the files it installs, lintian (no error), the programs run from
# the unpacked package, and the desktop file and AppStream data validate.
#   bash packaging/check-package.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD

fail() { echo "check-package: $*" >&2; exit 1; }

cmake --build "$build" --target package -j2 >/dev/null 2>&1 || fail "cpack failed"
version=$(sed -n 's/^#define TORIMO_VERSION "\(.*\)"$/\1/p' "$build/generated/torimo_version.h")
[ -n "$version" ] || fail "no version in $build/generated/torimo_version.h"
deb="$build/torimo_${version}_amd64.deb"
[ -f "$deb" ] || fail "missing $deb"
echo "package: $deb"

# The files a user expects.
listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/torimo /usr/bin/torimo-capture \
         /usr/share/applications/torimo.desktop \
         /usr/share/metainfo/io.github.torimo.torimo.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/torimo.svg \
         /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/torimo.png \
         /usr/share/man/man1/torimo.1.gz /usr/share/man/man1/torimo-capture.1.gz \
         /usr/share/man/ja/man1/torimo.1.gz /usr/share/man/ja/man1/torimo-capture.1.gz \
         /usr/share/doc/torimo/copyright /usr/share/doc/torimo/changelog.gz; do
  grep -qxF "$f" <<<"$listing" || fail "$f is not in the package"
done
# Nothing of the build or the tests leaks into it.
if grep -E '\.(a|h|cmake)$|/include/|_tests$' <<<"$listing"; then fail "build files in the package"; fi

# Dependencies come from dpkg-shlibdeps: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6webenginecore6 libcurl4 libc6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

# lintian: errors fail the check, the rest is shown.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" || true)
[ -z "$lintian_out" ] || printf '%s\n' "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi

# The unpacked programs run and tell their version.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
got=$("$tmp/usr/bin/torimo-capture" --version)
[ "$got" = "torimo-capture (Torimo) $version" ] || fail "torimo-capture --version said: $got"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/usr/bin/torimo" --version)
[ "$got" = "torimo (Torimo) $version" ] || fail "torimo --version said: $got"
# The binaries were stripped for the package.
if file "$tmp/usr/bin/torimo-capture" | grep -q 'not stripped'; then fail "torimo-capture is not stripped"; fi

desktop-file-validate "$tmp/usr/share/applications/torimo.desktop"
appstreamcli validate --pedantic --no-net "$tmp/usr/share/metainfo/io.github.torimo.torimo.metainfo.xml"
for page in "$tmp"/usr/share/man/man1/*.gz "$tmp"/usr/share/man/ja/man1/*.gz; do
  [ "$(zcat "$page" | head -c 3)" = ".TH" ] || fail "$page is no manual page"
done
echo "check-package: $deb is fine"
