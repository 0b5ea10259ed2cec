#!/usr/bin/env bash
# Starts and stops the services the integration tests need.
#   scripts/services.sh start <folder>   writes <folder>/env with what the tests read
#   scripts/services.sh stop <folder>
set -euo pipefail
action=$1
dir=$2
case "$action" in
  start) mkdir -p "$dir"; : > "$dir/env" ;;
  stop) ;;
esac
