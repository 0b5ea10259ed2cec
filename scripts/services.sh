#!/usr/bin/env bash
# Starts and stops the services the integration tests need. Every service keeps its runtime
# files under one folder, and is stopped by the PID recorded there.
#   scripts/services.sh start <folder>   writes <folder>/env (export lines) for the tests
#   scripts/services.sh start-sound <folder> [sink...]
#                                        the sound server alone, with these null sinks (the
#                                        first is the default; quillon_test when none is named)
#   scripts/services.sh stop <folder>    safe to repeat, and after a partial or crashed start
# A service that cannot start fails `start` under CI=true; elsewhere it is left out of the env
# file with a warning, so that its tests skip. `start-sound` fails whenever its server does not
# start.
#
#   sound server QUILLON_SOUND_SERVER picks it: pulseaudio (the default) or pipewire
#     PulseAudio   private runtime, 48 kHz stereo null sinks
#     PipeWire     pipewire, wireplumber and pipewire-pulse with private runtime, state and
#                  configuration folders and a session bus of their own; no hardware
#   Avahi        its own system bus, inside a private network namespace whose only interface
#                is one end of a veth pair: no multicast ever leaves the machine
#   session bus  a private dbus-daemon
#   Xvfb         the first free display from :97 up (DISPLAY itself is not exported)
set -euo pipefail

usage() {
  echo "usage: $0 start|stop <folder>, or $0 start-sound <folder> [sink...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
shift 2
case "$action" in
  start-sound) sinks=("${@:-quillon_test}") ;;
  *) [ $# -eq 0 ] || usage; sinks=(quillon_test) ;;
esac
sound_server=${QUILLON_SOUND_SERVER:-pulseaudio}
case "$sound_server" in
  pulseaudio | pipewire) ;;
  *)
    echo "services: QUILLON_SOUND_SERVER must be pulseaudio or pipewire, not $sound_server" >&2
    exit 2
    ;;
esac

wait_seconds=10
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
  kill -CONT "$pid" 2>/dev/null || true # a stopped process would never see the signal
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

# Waits until the pulse server at PULSE_SERVER answers; $1 is its log.
await_answer() {
  wait_until pactl info && return 0
  why="no answer on $PULSE_SERVER within ${wait_seconds}s: $(last_log_line "$1")"
  return 1
}

sinks_listed() {
  local listed name
  listed=$(pactl list short sinks) || return 1
  for name in "${sinks[@]}"; do
    grep -q "^[0-9]*[[:space:]]${name}[[:space:]]" <<<"$listed" || return 1
  done
}

default_sink_set() {
  pactl info | grep -qx "Default Sink: ${sinks[0]}"
}

# Once the server at PULSE_SERVER (PID $1) lists every sink, makes the first its default and
# exports what clients need.
await_sinks() {
  local pid=$1
  if ! wait_until sinks_listed; then
    why="not every sink of ${sinks[*]} on $PULSE_SERVER within ${wait_seconds}s"
    return 1
  fi
  if ! pactl set-default-sink "${sinks[0]}" >/dev/null 2>&1 || ! wait_until default_sink_set; then
    why="${sinks[0]} did not become the default sink on $PULSE_SERVER within ${wait_seconds}s"
    return 1
  fi
  exports+=("PULSE_SERVER=$PULSE_SERVER" "PULSE_COOKIE=$PULSE_COOKIE" QUILLON_TEST_PULSE=1
    "QUILLON_TEST_SINK=${sinks[0]}" "QUILLON_TEST_SOUND_SERVER=$sound_server"
    "QUILLON_TEST_PULSE_PID=$pid")
}

start_pulse() {
  why=$(missing_command pulseaudio pactl) && return 1
  local runtime=$dir/pulse/runtime socket pid name
  local loads=()
  socket=$runtime/native
  for name in "${sinks[@]}"; do
    loads+=(--load="module-null-sink sink_name=$name rate=48000 channels=2")
  done
  mkdir -p "$runtime" "$dir/pulse/state" "$dir/pulse/home"
  chmod 700 "$runtime"
  export PULSE_RUNTIME_PATH=$runtime PULSE_STATE_PATH=$dir/pulse/state
  # The private session bus (when there is one) keeps PulseAudio off the user's own bus;
  # -n loads no default script, so no hardware module is ever tried.
  if ! env -u DISPLAY HOME="$dir/pulse/home" XDG_RUNTIME_DIR="$runtime" \
      XDG_CONFIG_HOME="$dir/pulse/home" DBUS_SESSION_BUS_ADDRESS="$session_bus" \
      timeout 20 pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --system=no \
      --realtime=no --high-priority=no --log-target="file:$logs/pulse.log" \
      --load="module-native-protocol-unix socket=$socket auth-anonymous=1" "${loads[@]}" \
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
  await_answer "$logs/pulse.log" && await_sinks "$pid"
}

# No hardware, camera or Bluetooth monitors: the stack has only the null sinks made through its
# pulse server, and never opens a device that the machine's own sound server uses.
write_wireplumber_config() {
  local config=$1/wireplumber
  mkdir -p "$config/main.lua.d" "$config/bluetooth.lua.d"
  cat >"$config/main.lua.d/60-quillon-test.lua" <<EOF
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
  echo "bluez_monitor.enabled = false" >"$config/bluetooth.lua.d/60-quillon-test.lua"
}

# Starts one daemon of the PipeWire stack in the background, in the stack's environment.
pipewire_env=()
pipewire_daemon() {
  local name=$1
  shift
  setsid env -u DISPLAY "${pipewire_env[@]}" "$@" \
    </dev/null >>"$logs/$name.log" 2>&1 &
  watch=$!
  record "$name" "$watch"
}

start_pipewire() {
  why=$(missing_command pipewire wireplumber pipewire-pulse pactl dbus-daemon dbus-send) &&
    return 1
  local root=$dir/pipewire name
  local runtime=$root/runtime
  mkdir -p "$runtime" "$root/state" "$root/config" "$root/home"
  chmod 700 "$runtime"
  write_wireplumber_config "$root/config"
  # Wireplumber wants a session bus: one of the stack's own, so it meets nobody else there.
  start_bus pipewire-bus --session --address="unix:path=$root/bus" || return 1
  # A system bus address that leads nowhere keeps the stack away from the machine's
  # (RealtimeKit, BlueZ, logind).
  pipewire_env=(HOME="$root/home" XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime"
    XDG_STATE_HOME="$root/state" XDG_CONFIG_HOME="$root/config"
    PULSE_RUNTIME_PATH="$runtime/pulse" DBUS_SESSION_BUS_ADDRESS="$bus_address"
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$root/no-system-bus")
  pipewire_daemon pipewire pipewire
  if ! wait_until test -S "$runtime/pipewire-0"; then
    why=$(last_log_line "$logs/pipewire.log")
    return 1
  fi
  pipewire_daemon wireplumber wireplumber
  pipewire_daemon pipewire-pulse pipewire-pulse
  export PULSE_SERVER=unix:$runtime/pulse/native PULSE_COOKIE=$root/cookie
  await_answer "$logs/pipewire-pulse.log" || return 1
  for name in "${sinks[@]}"; do
    if ! pactl load-module module-null-sink sink_name="$name" rate=48000 channels=2 \
        >/dev/null 2>>"$logs/pipewire-pulse.log"; then
      why="cannot make the null sink $name: $(last_log_line "$logs/pipewire-pulse.log")"
      return 1
    fi
  done
  await_sinks "$watch"
}

start_sound() {
  case "$sound_server" in
    pulseaudio) start_pulse ;;
    pipewire) start_pipewire ;;
  esac
}
sound_title=PulseAudio
[ "$sound_server" = pulseaudio ] || sound_title=PipeWire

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

# A previous run may have crashed: stop what it left before starting afresh.
start_afresh() {
  stop_all
  rm -rf "$logs" "$dir/pulse" "$dir/pipewire" "$dir/avahi" "$dir/session-bus" \
    "$dir/system-bus" "$dir"/*.out "$dir/system-bus.conf" "$dir/env"
  mkdir -p "$logs" "$dir/session-bus" "$dir/system-bus"
}

write_env() {
  for assignment in "${exports[@]}"; do
    value=${assignment#*=}
    printf "export %s='%s'\n" "${assignment%%=*}" "${value//\'/\'\\\'\'}"
  done >"$dir/env.new"
  mv "$dir/env.new" "$dir/env"
}

session_bus=
case "$action" in
  start)
    start_afresh
    if start_service "session bus" start_session_bus; then session_bus=$bus_address; fi
    start_service "$sound_title" start_sound || true
    start_service Avahi start_avahi || true
    start_service Xvfb start_xvfb || true
    write_env
    ;;
  start-sound)
    start_afresh
    if ! start_sound; then
      echo "services: $sound_title did not start: $why (logs in $logs)" >&2
      stop_all
      exit 1
    fi
    write_env
    ;;
  stop)
    stop_all
    ;;
  *)
    usage
    ;;
esac
