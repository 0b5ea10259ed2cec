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

# What failed, named again at the end: CI keeps only the tail of the output.
failed=()
# Runs ctest in build directory $1 with the rest as arguments.
run_ctest() {
  local dir=$1
  shift
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@"
}
# Notes stage $1 as failed with the tests that failed in build directory $2.
note_failure() {
  failed+=("$1: $(cut -d: -f2- "$2/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | tr '\n' ' ')")
}

# Tests that failed once and passed when run again, named at the end.
rerun=()
# The audio integration tests (label "sound") against another sound server of their own. They
# drive real sound servers, whose session manager now and then loses a move or an event under
# load, so a test that fails is run once more; one that fails twice fails the stage.
sound_tests_on() {
  local server=$1 dir=$PWD/build/test-services-$1 log
  log=$(mktemp)
  (
    trap 'scripts/services.sh stop "$dir"' EXIT
    QUILLON_SOUND_SERVER=$server scripts/services.sh start-sound "$dir"
    # shellcheck disable=SC1091
    source "$dir/env"
    run_ctest build -L sound --repeat until-pass:2 | tee "$log"
  ) || note_failure "sound on $server" build
  local name
  while read -r name; do
    grep -qx "[0-9]*:$name" build/Testing/Temporary/LastTestsFailed.log 2>/dev/null ||
      rerun+=("$name (sound on $server)")
  done < <(sed -n 's/^.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Failed.*$/\1/p' "$log" | sort -u)
  rm -f "$log"
}

run_ctest build -L unit || note_failure unit build
# Tests that share a port or a service hold its lock (RESOURCE_LOCK), so the two groups run side
# by side safely.
run_ctest build -L 'loopback|integration' || note_failure loopback/integration build
sound_tests_on pipewire

# One Clang build with the address and undefined-behaviour sanitizers over everything below the
# user interface: its tests, then its fuzz targets for a short run each.
scripts/build-sanitized.sh
run_ctest build-sanitized -L 'unit|loopback' || note_failure sanitized build-sanitized
scripts/fuzz.sh "${QUILLON_FUZZ_SECONDS:-10}" || failed+=("fuzz: $(find fuzz/artifacts -type f -printf "%f ")")

# One GCC build with ThreadSanitizer over the same libraries, for races in their tests; the
# suppressions cover only libraries it cannot see into.
scripts/build-tsan.sh
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" run_ctest build-tsan -L 'unit|loopback' ||
  note_failure tsan build-tsan

if [ ${#rerun[@]} -ne 0 ]; then
  echo "test: passed when run again" >&2
  printf '  %s\n' "${rerun[@]}" >&2
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "test: FAILED" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "test: all passed"
