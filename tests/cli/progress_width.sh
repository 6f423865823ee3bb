#!/usr/bin/env bash
# The trace's progress line on a terminal 32 columns wide: each state of it
# fits in 31 columns, so the carriage return always reaches its start.
# Usage: progress_width.sh QUORT61 QUORT61_SIM
set -uo pipefail
cli=$1 sim=$2
work=$(mktemp -d /tmp/quort61-progress.XXXXXX)
"$sim" --link "$work/tty" --no-line-timing &
sim_pid=$!
trap 'kill "$sim_pid"; wait "$sim_pid"; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
cd "$work" || exit 1
export QUORT61_COM1=$work/tty QUORT61_PASSWORD_DIR=$work/passwords LC_ALL=C.UTF-8

output=$(script -qec "stty cols 32; $(printf '%q' "$cli") --yes trace 1.5 t.csv" /dev/null)
states=$(printf '%s' "$output" | sed 's/\x1b\[K//g' | tr '\r' '\n' | grep '^Trace program')
[ -n "$states" ] || { echo "FAIL: no progress line in: $output" >&2; exit 1; }
failures=0
while IFS= read -r state; do
  columns=$(printf '%s' "$state" | wc -m)
  if [ "$columns" -gt 31 ]; then
    echo "FAIL: $columns columns: $state" >&2
    failures=$((failures + 1))
  fi
done <<<"$states"
exit $((failures > 0))
