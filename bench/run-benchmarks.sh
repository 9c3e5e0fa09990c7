#!/usr/bin/env bash
# Runs every benchmark of the release build in turn. Each prints its own figures and comparisons.
set -euo pipefail
build=${ZK_BUILD:-build/release}
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" || status=1
done
exit $status
