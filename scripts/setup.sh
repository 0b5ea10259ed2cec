#!/usr/bin/env bash
# Installs every package that Quillon, its tests, benchmarks and fuzzers need (Debian 12):
# directly when run as root, otherwise through sudo.
set -euo pipefail

packages=(
  # build (g++ brings the runtime of the ThreadSanitizer build, libtsan2, along)
  cmake ninja-build g++ clang libclang-rt-14-dev llvm pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools libopus-dev libpulse-dev libavahi-client-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libsoundtouch-dev libicu-dev
  nlohmann-json3-dev libqrencode-dev libx11-dev libxcb1-dev libxtst-dev fonts-material-design-icons-iconfont
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev zbar-tools x11-xkb-utils
  # services used by the tests and by the app at run time
  pulseaudio pulseaudio-utils avahi-daemon avahi-utils dbus dbus-bin xvfb x11-utils trayer iproute2
  xdg-utils pipewire pipewire-pulse wireplumber
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: missing packages: ${missing[*]}; install them as root" >&2
    exit 1
  fi
  echo "setup: installing the missing packages with sudo: ${missing[*]}" >&2
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
