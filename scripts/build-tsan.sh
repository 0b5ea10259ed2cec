#!/usr/bin/env bash
# One GCC build of everything below the user interface with ThreadSanitizer (build-tsan), for
# the race run of the unit and loopback tests; run them with
#   TSAN_OPTIONS=suppressions=$PWD/tests/tsan.supp ctest --test-dir build-tsan -L 'unit|loopback'
# GCC's runtime (libtsan2) comes with g++. The lock analysis stays with the Clang builds.
#   scripts/build-tsan.sh [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
CC=gcc CXX=g++ exec scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_BUILD_UI=OFF -DQUILLON_BUILD_BENCH=OFF -DQUILLON_BUILD_TESTS=ON \
  -DQUILLON_SANITIZE=thread "$@"
