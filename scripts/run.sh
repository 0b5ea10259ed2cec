#!/usr/bin/env bash
# Installs what is missing, builds and runs Quillon. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF
exec build/src/app/quillon "$@"
