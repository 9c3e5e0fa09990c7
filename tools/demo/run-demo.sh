#!/usr/bin/env bash
# `make demo`: the system's main job on this machine. A remote host (zkhost) drives the simulated
# board through the local publish/subscribe service (zkhub), the cloud agent (zkpubsubclient) and
# the IO server (zkioserver), everything in a temporary sysroot, and then it all shuts down.
#   run-demo.sh            the whole road
#   run-demo.sh --direct   the older tours that talk to zkioserver directly, without the agent
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${ZK_BUILD:-$here/../../build/release}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d /tmp/zkdemo.XXXXXX)
# The agent always connects to the IO server on this port.
port=18834
user=demo
password=demo-password
serial=00000000c0ffee42
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# pigs, pigpiod, pgrep and sudo do not exist off a Raspberry Pi: recording stand-ins take their place.
standins=$(cd "$here/../../tests/support/bin" && pwd)

fail() {
  echo "demo: $1" >&2
  shift
  for f in "$@"; do [ -s "$f" ] && sed 's/^/   /' "$f" >&2; done
  exit 1
}

# Waits until file $1 contains $2, or process $3 ends, or 20 seconds pass.
wait_for() {
  for _ in $(seq 400); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

start_ioserver() {
  PATH="$standins:$PATH" ZK_STANDIN_DIR="$work" ZK_BOARD=sim "$bin/zkioserver" "$port" \
    >"$work/ioserver.out" 2>"$work/ioserver.err" &
  ioserver=$!
  pids+=("$ioserver")
  wait_for "$work/ioserver.out" "the bind ret is" "$ioserver" ||
    fail "zkioserver did not start on port $port (is another one running?)" "$work/ioserver.err"
  # A second server on a port in use still starts but cannot bind; its line says so.
  grep -q "the bind ret is -" "$work/ioserver.out" &&
    fail "port $port is in use: stop the program that holds it and run the demo again"
  return 0
}

if [ "${1:-}" = "--direct" ]; then
  echo "== zkioserver $port on the simulated board, driven directly (no agent, no service)"
  start_ioserver
  "$bin/zkdemo-io" --port "$port" core
  "$bin/zkdemo-io" --port "$port" peripherals
  echo "== pigpio commands the server ran, as the stand-ins recorded them"
  sed 's/^/   /' "$work/commands.log"
  echo "== done"
  exit 0
fi

echo "== a board in a temporary sysroot: $work/root (its cpuinfo has serial number $serial)"
mkdir -p "$work/root/proc" "$work/root/etc/opt/zk"
printf 'processor\t: 0\nHardware\t: BCM2835\nSerial\t\t: %s\nModel\t\t: simulated board\n' \
  "$serial" >"$work/root/proc/cpuinfo"

echo "== zkhub: the publish/subscribe and login services on loopback, user '$user'"
"$bin/zkhub" --dir "$work/hub" --user "$user:$password" >"$work/hub.out" 2>"$work/hub.err" &
hub=$!
pids+=("$hub")
wait_for "$work/hub.out" "ws_url" "$hub" || fail "zkhub did not start" "$work/hub.err"
json_value() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p" "$work/hub/hub.json"; }
ws_url=$(json_value ws_url)
login_url=$(json_value login_url)
echo "   service $ws_url"
echo "   login   $login_url"

# The board's programs and zkhost trust the hub's own CA; the board's paths live in the sysroot.
export ZK_SYSROOT="$work/root" SSL_CERT_FILE="$work/hub/ca.pem"

echo "== zemrak-rpi-setup: board name, service addresses, and a login whose token it saves"
"$bin/zemrak-rpi-setup" --name demo-pi --server "$ws_url" "$login_url" ||
  fail "zemrak-rpi-setup --name --server failed"
printf '%s\n%s\n' "$user" "$password" | "$bin/zemrak-rpi-setup" --login | sed 's/^/   /'
[ "${PIPESTATUS[1]}" = 0 ] || fail "zemrak-rpi-setup --login failed"

echo "== zkioserver $port on the simulated board (pins 20 and 21 are wired together)"
start_ioserver

echo "== zkpubsubclient: the agent connects to the service and waits for the remote host"
"$bin/zkpubsubclient" >"$work/agent.out" 2>"$work/agent.err" &
agent=$!
pids+=("$agent")
wait_for "$work/agent.out" "zkpubsubclient is running." "$agent" ||
  fail "the agent did not start" "$work/agent.out" "$work/agent.err"
sed 's/^/   /' "$work/agent.out"

echo "== zkhost: a remote host's session (each command is shown, then its result)"
printf '%s\n' "$password" >"$work/password"
status=0
"$bin/zkhost" --hub "$work/hub/hub.json" --user "$user" --password-file "$work/password" \
  --echo <<'SESSION' | sed 's/^/   /' || status=$?
discover
connect
# Blink pin 20 and watch it from pin 21, wired to it on this board.
pin mode 20 out
pin mode 21 in
pin write 20 1
pin read 21
sleep 300
pin write 20 0
pin read 21
sleep 300
pin write 20 1
pin read 21
pin write 20 0
pin release 20
pin release 21
# Who is on I2C bus 1, and a register written and read back on the device at 0x68.
i2c scan 1
i2c open 1 400000
i2c writereg 1 0x68 0x10 2a2b
i2c readreg 1 0x68 0x10 2
i2c close 1
# SPI bus 0 is wired back to itself here: what goes out comes back.
spi open 0 mode=0 hz=1000000
spi transfer 0 de ad be ef
spi close 0
# PWM goes through the pigpio daemon's command line (stand-ins here, listed below).
pwm start 18 1000 25
pwm duty 18 50
pwm stop 18
pwm release 18
# A shell command the board allows, and one raw IO packet (the IO server's CONNECT).
shell uname -r
request AA 04 00 00 00 07 01 FF 00
info
disconnect
SESSION
[ "${PIPESTATUS[0]}" = 0 ] || status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "the zkhost session failed with status $status" "$work/agent.err"

echo "== pigpio commands the IO server ran, as the stand-ins recorded them"
sed 's/^/   /' "$work/commands.log"

echo "== shutting down"
kill -INT "$agent"
agent_status=0
wait "$agent" || agent_status=$?
echo "   zkpubsubclient ended with status $agent_status (SIGINT)"
kill -TERM "$ioserver" 2>/dev/null || true
wait "$ioserver" 2>/dev/null || true
echo "   zkioserver stopped"
kill -INT "$hub"
hub_status=0
wait "$hub" || hub_status=$?
echo "   zkhub ended with status $hub_status"
pids=()
[ "$agent_status" = 0 ] || fail "the agent did not end cleanly" "$work/agent.err"
echo "== done"
