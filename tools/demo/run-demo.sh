#!/usr/bin/env bash
# `make demo`: runs the system's main job on this machine against the simulated board.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${ZK_BUILD:-$here/../../build/release}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d /tmp/zkdemo.XXXXXX)
port=${ZK_DEMO_PORT:-18834}
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# pigs, pigpiod, pgrep and sudo do not exist off a Raspberry Pi: recording stand-ins take their place.
standins=$(cd "$here/../../tests/support/bin" && pwd)

echo "== starting zkioserver $port on the simulated board (log: its stdout is kept quiet)"
PATH="$standins:$PATH" ZK_STANDIN_DIR="$work" ZK_BOARD=sim "$bin/zkioserver" "$port" >"$work/ioserver.out" 2>"$work/ioserver.err" &
pids+=($!)
for _ in $(seq 100); do
  grep -q "the bind ret is" "$work/ioserver.out" 2>/dev/null && break
  sleep 0.05
done
if ! kill -0 "${pids[0]}" 2>/dev/null; then
  echo "zkioserver did not start:"; cat "$work/ioserver.err"; exit 1
fi

"$bin/zkdemo-io" --port "$port" core

"$bin/zkdemo-io" --port "$port" peripherals
echo "== pigpio commands the server ran, as the stand-ins recorded them"
sed 's/^/   /' "$work/commands.log"
echo "== done"
