#!/usr/bin/env bash
# Installs what is missing (through sudo), builds the program and runs it as you, in your desktop
# session: your sound server, your display, your settings. Arguments go to the program.
# Only the program's own target is built: the tests are not compiled, and the build folder keeps
# its options, so a later scripts/test.sh in the same folder still builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  # Under sudo the build would belong to root and the program would run without the user's
  # sound server and display.
  echo "run: start it as yourself, without sudo: scripts/run.sh" >&2
  echo "run: it asks for sudo only to install missing packages" >&2
  exit 1
fi
if [ -e build ] && [ ! -w build ]; then
  echo "run: build/ belongs to another user (left by a run with sudo?); remove it with: sudo rm -rf build" >&2
  exit 1
fi
scripts/setup.sh
cmake -S . -B build -G Ninja -DQUILLON_BUILD_UI=ON >/dev/null
cmake --build build --target quillon
exec build/src/app/quillon "$@"
