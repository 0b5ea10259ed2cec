#!/usr/bin/env bash
# Installs everything, builds, starts the services the tests need and runs every test:
# unit, loopback, integration and UI tests (the audio ones once more against PipeWire), the
# sanitizer build of the Qt-free libraries (its tests and a short run of every fuzz target) and
# their ThreadSanitizer build (its tests).
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
scripts/build.sh build

services_dir=$PWD/build/test-services
# Stopping is safe after a partial start, so the trap comes first.
trap 'scripts/services.sh stop "$services_dir"' EXIT
scripts/services.sh start "$services_dir"
# shellcheck disable=SC1091
source "$services_dir/env"

# The audio integration tests (label "sound") against another sound server of their own.
sound_tests_on() {
  local server=$1 dir=$PWD/build/test-services-$1
  (
    trap 'scripts/services.sh stop "$dir"' EXIT
    QUILLON_SOUND_SERVER=$server scripts/services.sh start-sound "$dir"
    # shellcheck disable=SC1091
    source "$dir/env"
    ctest --test-dir build -L sound -j "$jobs" --output-on-failure
  )
}

status=0
ctest --test-dir build -L unit -j "$jobs" --output-on-failure || status=1
# Tests that share a port or a service hold its lock (RESOURCE_LOCK), so the two groups run side
# by side safely.
ctest --test-dir build -L 'loopback|integration' -j "$jobs" --output-on-failure || status=1
sound_tests_on pipewire || status=1

# One Clang build with the address and undefined-behaviour sanitizers over everything below the
# user interface: its tests, then its fuzz targets for a short run each.
scripts/build-sanitized.sh
ctest --test-dir build-sanitized -L 'unit|loopback' -j "$jobs" --output-on-failure || status=1
scripts/fuzz.sh "${QUILLON_FUZZ_SECONDS:-10}" || status=1

# One GCC build with ThreadSanitizer over the same libraries, for races in their tests; the
# suppressions cover only libraries it cannot see into.
scripts/build-tsan.sh
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan -L 'unit|loopback' -j "$jobs" --output-on-failure || status=1

if [ $status -ne 0 ]; then
  echo "test: FAILED" >&2
else
  echo "test: all passed"
fi
exit $status
