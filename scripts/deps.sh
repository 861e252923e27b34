#!/usr/bin/env bash
# Installs every Debian package that building, testing and running QeluLyrio needs.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libplist-dev libssl-dev libsqlite3-dev
  libcurl4-openssl-dev libcpp-httplib-dev curl
  libcairo2-dev libpango1.0-dev libsdl2-dev libpng-dev
  libmpv-dev ffmpeg
  fonts-noto-cjk fonts-dejavu-core
  xvfb xdotool libxtst-dev x11-apps
  python3 python3-cairo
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

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
