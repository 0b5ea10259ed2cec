#!/usr/bin/env bash
# Starts and stops the services the integration tests need. Every service keeps its runtime
# files under one folder, and is stopped by the PID recorded there.
#   scripts/services.sh start <folder>   writes <folder>/env (export lines) for the tests
#   scripts/services.sh stop <folder>    safe to repeat, and after a partial or crashed start
# A service that cannot start fails `start` under CI=true; elsewhere it is left out of the env
# file with a warning, so that its tests skip.
#
#   PulseAudio   private runtime, one 48 kHz null sink as the default sink
#   Avahi        its own system bus, inside a private network namespace whose only interface
#                is one end of a veth pair: no multicast ever leaves the machine
#   session bus  a private dbus-daemon
#   Xvfb         the first free display from :97 up (DISPLAY itself is not exported)
set -euo pipefail

usage() {
  echo "usage: $0 start|stop <folder>" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

wait_seconds=10
sink=quillon_test
avahi_address=10.77.0.1
# One namespace per folder, so that two runs from different folders never meet.
netns=quillon-test-$(printf '%s' "$dir" | md5sum | cut -c1-8)
pids_file=$dir/pids
logs=$dir/logs

in_ci() {
  case "${CI:-}" in
    "" | 0 | false) return 1 ;;
    *) return 0 ;;
  esac
}

# "<state> <start time>" of a process, from /proc/<pid>/stat; empty when there is none.
process_stat() {
  local stat rest
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  # The command name (field 2) may hold spaces and parentheses: split after its last ')'.
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- $rest
  echo "$1 ${20}"
}

# A zombie counts as gone: nobody may reap our daemons once they are orphaned.
alive() {
  local stat
  stat=$(process_stat "$1")
  [ -n "$stat" ] && [ "${stat%% *}" != Z ]
}

# Remembers a PID together with its start time, so that `stop` never hits a reused PID.
record() {
  local name=$1 pid=$2 stat
  stat=$(process_stat "$pid")
  [ -n "$stat" ] || return 0
  echo "$name $pid ${stat#* }" >>"$pids_file"
}

# Polls a command until it succeeds, at most $wait_seconds; gives up early once the process
# named by `watch` (if any) is gone.
watch=
wait_until() {
  local deadline=$((SECONDS + wait_seconds))
  while [ $SECONDS -lt $deadline ]; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if [ -n "$watch" ] && ! alive "$watch"; then return 1; fi
    sleep 0.1
  done
  "$@" >/dev/null 2>&1
}

terminate() {
  local pid=$1 _
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    alive "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

netns_exists() {
  ip netns list 2>/dev/null | grep -q "^$netns\( \|$\)"
}

stop_all() {
  local name pid started stat
  if [ -f "$pids_file" ]; then
    # Last started first: each daemon goes before the bus it is attached to.
    while read -r name pid started; do
      stat=$(process_stat "$pid")
      if [ -n "$stat" ] && [ "${stat#* }" = "$started" ]; then
        terminate "$pid"
      fi
    done < <(tac "$pids_file")
    rm -f "$pids_file"
  fi
  if command -v ip >/dev/null && netns_exists; then
    # Whatever still runs in our own namespace is a leftover of a run whose PIDs were lost.
    for pid in $(ip netns pids "$netns" 2>/dev/null); do terminate "$pid"; done
    ip netns delete "$netns" 2>/dev/null || true
  fi
}

# The last line a service logged, to say why it failed.
last_log_line() {
  local line
  line=$(grep -v '^[[:space:]]*$' "$1" 2>/dev/null | tail -n 1) || true
  echo "${line:-nothing logged}"
}

missing_command() {
  local command
  for command in "$@"; do
    if ! command -v "$command" >/dev/null; then
      echo "$command is not installed (scripts/setup.sh installs it)"
      return 0
    fi
  done
  return 1
}

# Starts a dbus-daemon (arguments: its log name, then its options); sets bus_address.
bus_address=
start_bus() {
  local name=$1 out=$dir/$1.out pid
  shift
  if ! timeout 20 dbus-daemon --fork --nopidfile --print-address=1 --print-pid=1 "$@" \
      </dev/null >"$out" 2>"$logs/$name.log"; then
    why=$(last_log_line "$logs/$name.log")
    return 1
  fi
  bus_address=$(sed -n 1p "$out")
  pid=$(sed -n 2p "$out")
  record "$name" "$pid"
  watch=$pid
  if ! wait_until dbus-send --bus="$bus_address" --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetId; then
    why="no answer on $bus_address within ${wait_seconds}s"
    return 1
  fi
}

start_session_bus() {
  why=$(missing_command dbus-daemon dbus-send) && return 1
  start_bus session-bus --session --address="unix:path=$dir/session-bus/socket" || return 1
  exports+=("DBUS_SESSION_BUS_ADDRESS=$bus_address" "QUILLON_TEST_SESSION_BUS=$bus_address")
}

pulse_ready() {
  pactl info && pactl list short sinks | grep -q "^[0-9]*[[:space:]]${sink}[[:space:]]"
}

start_pulse() {
  why=$(missing_command pulseaudio pactl) && return 1
  local runtime=$dir/pulse/runtime socket pid
  socket=$runtime/native
  mkdir -p "$runtime" "$dir/pulse/state" "$dir/pulse/home"
  chmod 700 "$runtime"
  export PULSE_RUNTIME_PATH=$runtime PULSE_STATE_PATH=$dir/pulse/state
  # The private session bus (when there is one) keeps PulseAudio off the user's own bus;
  # -n loads no default script, so no hardware module is ever tried.
  if ! env -u DISPLAY HOME="$dir/pulse/home" XDG_RUNTIME_DIR="$runtime" \
      XDG_CONFIG_HOME="$dir/pulse/home" DBUS_SESSION_BUS_ADDRESS="$session_bus" \
      timeout 20 pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --system=no \
      --realtime=no --high-priority=no --log-target="file:$logs/pulse.log" \
      --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
      --load="module-null-sink sink_name=$sink rate=48000 channels=2" \
      </dev/null >>"$logs/pulse.log" 2>&1; then
    why=$(last_log_line "$logs/pulse.log")
    return 1
  fi
  pid=$(cat "$runtime/pid" 2>/dev/null) || true
  if [ -z "$pid" ]; then
    why="no PID file in $runtime"
    return 1
  fi
  record pulse "$pid"
  # Clients need no cookie (anonymous access) but libpulse writes one: keep it out of $HOME.
  export PULSE_SERVER=unix:$socket PULSE_COOKIE=$dir/pulse/cookie
  watch=$pid
  if ! wait_until pulse_ready || ! pactl set-default-sink "$sink" >/dev/null 2>&1; then
    why="no sink $sink on $PULSE_SERVER within ${wait_seconds}s"
    return 1
  fi
  exports+=("PULSE_SERVER=$PULSE_SERVER" "PULSE_COOKIE=$PULSE_COOKIE" QUILLON_TEST_PULSE=1
    "QUILLON_TEST_SINK=$sink")
}

write_avahi_config() {
  mkdir -p "$dir/avahi/run" "$dir/avahi/services"
  : >"$dir/avahi/hosts"
  cat >"$dir/avahi/avahi-daemon.conf" <<EOF
[server]
host-name=quillon-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=qtest0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
publish-resolv-conf-dns-servers=no
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no

[reflector]
enable-reflector=no
EOF
  cat >"$dir/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system-bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
}

# The namespace's only multicast interface: qtest0 (with the address services resolve to),
# whose veth peer gives it a carrier. Indexes that the host does not use keep a client's
# interface index from naming one of the host's interfaces.
make_namespace() {
  ip netns add "$netns" &&
    ip netns exec "$netns" ip link set lo up &&
    ip netns exec "$netns" ip link add qtest0 index 1000 type veth peer name qtest1 index 1001 &&
    ip netns exec "$netns" ip addr add "$avahi_address/24" dev qtest0 &&
    ip netns exec "$netns" ip link set qtest0 multicast on up &&
    ip netns exec "$netns" ip link set qtest1 up
}

avahi_running() {
  # AVAHI_SERVER_RUNNING: the host name is established and services can be published.
  [ "$(dbus-send --bus="$bus_address" --print-reply=literal --dest=org.freedesktop.Avahi / \
      org.freedesktop.Avahi.Server.GetState | tr -d ' ')" = int322 ]
}

start_avahi() {
  why=$(missing_command dbus-daemon dbus-send avahi-daemon ip) && return 1
  if [ "$(id -u)" -ne 0 ]; then
    why="needs root for its network namespace"
    return 1
  fi
  write_avahi_config
  # A bus of our own rather than the machine's: a host avahi-daemon already on the system bus
  # would answer instead, and publish our test services on the real network.
  start_bus system-bus --config-file="$dir/system-bus.conf" || return 1
  if ! make_namespace >"$logs/avahi-netns.log" 2>&1; then
    why="cannot make network namespace $netns: $(last_log_line "$logs/avahi-netns.log")"
    return 1
  fi
  # `ip netns exec` runs in a mount namespace of its own: there the daemon gets a private
  # /run/avahi-daemon (PID file, socket) and publishes none of the host's static services.
  # shellcheck disable=SC2016
  DBUS_SYSTEM_BUS_ADDRESS=$bus_address setsid ip netns exec "$netns" sh -ec '
    mount -t tmpfs -o mode=0755 quillon-run /run
    mkdir /run/avahi-daemon
    mount --bind "$1/run" /run/avahi-daemon
    mount --bind "$1/services" /etc/avahi/services
    mount --bind "$1/hosts" /etc/avahi/hosts
    exec avahi-daemon --no-chroot --no-drop-root --no-proc-title -f "$1/avahi-daemon.conf"
  ' sh "$dir/avahi" </dev/null >>"$logs/avahi.log" 2>&1 &
  watch=$!
  if ! wait_until test -s "$dir/avahi/run/pid"; then
    why=$(last_log_line "$logs/avahi.log")
    return 1
  fi
  watch=$(cat "$dir/avahi/run/pid")
  record avahi "$watch"
  if ! wait_until avahi_running; then
    why="not running on $bus_address within ${wait_seconds}s: $(last_log_line "$logs/avahi.log")"
    return 1
  fi
  exports+=("DBUS_SYSTEM_BUS_ADDRESS=$bus_address" QUILLON_TEST_AVAHI=1
    "QUILLON_TEST_AVAHI_ADDRESS=$avahi_address")
}

# Our server answers on display $1 (the lock file names PID $2: another server may have
# taken the display first, and answer instead).
xvfb_ready() {
  [ "$(tr -d ' \n' <"/tmp/.X$1-lock")" = "$2" ] && xdpyinfo -display ":$1"
}

display_taken() {
  local lock=/tmp/.X$1-lock pid
  [ -e "/tmp/.X11-unix/X$1" ] || [ -e "$lock" ] || return 1
  pid=$(tr -d ' \n' <"$lock" 2>/dev/null) || return 0
  [ -n "$pid" ] && alive "$pid"
}

start_xvfb() {
  why=$(missing_command Xvfb xdpyinfo) && return 1
  local n pid
  for n in $(seq 97 127); do
    display_taken "$n" && continue
    setsid Xvfb ":$n" -nolisten tcp -noreset -screen 0 1280x1024x24 \
      </dev/null >"$logs/xvfb.log" 2>&1 &
    pid=$!
    record xvfb "$pid"
    watch=$pid
    if wait_until xvfb_ready "$n" "$pid"; then
      exports+=("QUILLON_TEST_DISPLAY=:$n")
      return 0
    fi
    if alive "$pid"; then
      why="no answer on :$n within ${wait_seconds}s"
      return 1
    fi
    # Gone: unless another server took the display meanwhile, Xvfb itself failed.
    if ! display_taken "$n"; then
      why=$(last_log_line "$logs/xvfb.log")
      return 1
    fi
  done
  why="no free display from :97 to :127"
  return 1
}

# Runs one start_* function; a failure ends the run in CI, and is a warning elsewhere.
exports=()
start_service() {
  local title=$1 function=$2
  why=
  watch=
  if "$function"; then return 0; fi
  if in_ci; then
    echo "services: $title did not start: $why (logs in $logs)" >&2
    stop_all
    exit 1
  fi
  echo "services: warning: $title did not start: $why; its integration tests will be skipped" >&2
  return 1
}

case "$action" in
  start)
    # A previous run may have crashed: stop what it left before starting afresh.
    stop_all
    rm -rf "$logs" "$dir/pulse" "$dir/avahi" "$dir/session-bus" "$dir/system-bus" \
      "$dir"/*.out "$dir/system-bus.conf" "$dir/env"
    mkdir -p "$logs" "$dir/session-bus" "$dir/system-bus"
    session_bus=
    if start_service "session bus" start_session_bus; then session_bus=$bus_address; fi
    start_service PulseAudio start_pulse || true
    start_service Avahi start_avahi || true
    start_service Xvfb start_xvfb || true
    for assignment in "${exports[@]}"; do
      value=${assignment#*=}
      printf "export %s='%s'\n" "${assignment%%=*}" "${value//\'/\'\\\'\'}"
    done >"$dir/env.new"
    mv "$dir/env.new" "$dir/env"
    ;;
  stop)
    stop_all
    ;;
  *)
    usage
    ;;
esac
