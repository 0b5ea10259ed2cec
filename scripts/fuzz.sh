#!/usr/bin/env bash
# Runs every libFuzzer target of the sanitizer build (scripts/build-sanitized.sh builds it) for a
# bounded time on a scratch copy of its kept corpus fuzz/corpus/<target>/:
#   scripts/fuzz.sh [seconds per target, default 30] [--keep]
# The receive mixer's target, which keeps finding new paths for minutes, runs three times as
# long. --keep merges what the run found into the kept corpora (minimised), so that later short
# runs, CI's among them, start from there.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
keep=${2:-}
long_targets="mac_receiver_fuzz"
dir=build-sanitized
scripts/build-sanitized.sh

mkdir -p fuzz/artifacts
status=0
for source in fuzz/*_fuzz.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .cpp)
  work="$dir/corpus/$name"
  kept="fuzz/corpus/$name"
  rm -rf "$work" && mkdir -p "$work" "$kept"
  cp -r "$kept/." "$work/"
  budget=$seconds
  case " $long_targets " in *" $name "*) budget=$((3 * seconds)) ;; esac
  echo "fuzz: $name for ${budget}s"
  if ! "$dir/fuzz/$name" -max_total_time="$budget" -print_final_stats=0 \
        -artifact_prefix="fuzz/artifacts/$name-" "$work" >"$dir/$name.log" 2>&1; then
    echo "fuzz: $name FAILED; see $dir/$name.log and fuzz/artifacts/" >&2
    tail -40 "$dir/$name.log" >&2
    status=1
    continue
  fi
  if [ "$keep" = "--keep" ]; then
    "$dir/fuzz/$name" -merge=1 "$kept" "$work" >>"$dir/$name.log" 2>&1
    echo "fuzz: $name keeps $(find "$kept" -type f | wc -l) inputs"
  fi
done
exit $status
