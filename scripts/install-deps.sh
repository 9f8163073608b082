#!/usr/bin/env bash
# Installs what Torimo needs to build, run and test on Debian 12.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-image-formats-plugins libqt6svg6
  libcurl4-openssl-dev libgumbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev zlib1g-dev libbrotli-dev
  clang
  python3 python3-pyftpdlib python3-openssl openssl
  xvfb xauth fonts-noto-cjk poppler-utils
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  dpkg-dev file lintian appstream desktop-file-utils man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
