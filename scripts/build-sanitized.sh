#!/usr/bin/env bash
# One Clang build of everything below the user interface with ASan and UBSan (build-sanitized),
# serving three purposes at once: the sanitizer test run, the libFuzzer targets and the lock
# analysis (-Wthread-safety, an error in every Clang build). The libraries carry the fuzzer's
# coverage instrumentation; only the fuzz targets link the fuzzer's main.
#   scripts/build-sanitized.sh [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ exec scripts/build.sh build-sanitized -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_BUILD_UI=OFF -DQUILLON_BUILD_BENCH=OFF -DQUILLON_BUILD_TESTS=ON -DQUILLON_BUILD_FUZZ=ON \
  -DQUILLON_SANITIZE=fuzzer-no-link,address,undefined "$@"
