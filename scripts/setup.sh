#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: when everything is present it only runs dpkg-query and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git curl ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev
  libcurl4-openssl-dev libfreeimage-dev libfreeimageplus-dev
  libminizip-dev zlib1g-dev libssl-dev libsodium-dev uuid-dev
  libsqlite3-dev sqlite3 libcpp-httplib-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg libimage-exiftool-perl tinyproxy imagemagick libvips-tools exiv2
  xdg-utils fonts-dejavu-core dbus gnome-keyring
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # tinyproxy's package starts a system-wide daemon; the tests run their own.
  if command -v systemctl >/dev/null 2>&1; then
    "${sudo_cmd[@]}" systemctl disable --now tinyproxy >/dev/null 2>&1 || true
  fi
  "${sudo_cmd[@]}" pkill -x tinyproxy >/dev/null 2>&1 || true
fi
