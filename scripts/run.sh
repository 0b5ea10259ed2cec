#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Arguments go to the program.
# Only the program's own target is built: the tests are not compiled, and the build folder keeps
# its options, so a later scripts/test.sh in the same folder still builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DQUILLON_BUILD_UI=ON >/dev/null
cmake --build build --target quillon
exec build/src/app/quillon "$@"
