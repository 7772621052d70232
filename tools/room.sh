#!/usr/bin/env bash
# The main job: installs what is missing, builds the room's programs and runs
# the simulated room until Ctrl-C.
#
# usage: tools/room.sh [--dir DIR] [--port PORT] [--bin BIN]
#        tools/room.sh [--dir DIR] COMMAND ARGS...
# With a command it drives the running room instead (see tools/room/roomctl.sh);
# a room started with --dir DIR takes the same --dir DIR before the command:
#   set ADDR TABLE REG VALUE...   a field device's registers, e.g. set 7 hr 1 312
#   fault ADDR silent|none|...    a field device stops answering (or recovers)
#   key ADDR VALUE                a panel key, e.g. key 0D00 1 (lights on)
#   input N on|off                digital input N (1-4 presence, 5-8 smoke)
#   log NAME [-f]                 the log of process NAME as UTF-8; -f follows it
#   inputs | status | panel ... | airc ... | stop-one NAME | start-one NAME
# DIR defaults to room/ at the top of the tree, PORT to 10102. With --bin the
# programs come from BIN as they are; without, the room's programs are built
# in build/ (the first time takes a minute or two).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
ctl=$top/tools/room/roomctl.sh

dir=$top/room
port=10102
bin=""
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=${2:?--dir DIR}; shift 2 ;;
    --port) port=${2:?--port PORT}; shift 2 ;;
    --bin) bin=${2:?--bin BIN}; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -gt 0 ]; then
  exec bash "$ctl" -d "$dir" "$@"
fi

# What the room runs, and the client the banner names: CMake targets, a
# plug-in's file being lib<target>.so.
targets=(iedgate smhost mbsim panelsim veksm vekdb vekser mmscli)

build_room() {
  local build=$1 t first=0
  bash "$top/tools/setup.sh"
  for t in "${targets[@]}"; do
    [ -e "$build/bin/$t" ] || [ -e "$build/bin/lib$t.so" ] || first=1
  done
  [ $first = 0 ] ||
    echo "First start: building the room's programs in $build takes a minute or two."
  cmake -S "$top" -B "$build"
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
}

if [ -z "$bin" ]; then
  build_room "$top/build"
  bin=$top/build/bin
fi
bin=$(cd "$bin" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Ctrl-C reaches every process of the script's group. The room's commands
# ignore it from their start (call this in a subshell only): a start or a
# stop is never cut in half, and only the trap below acts, stopping the room
# in order.
room_ctl() { trap '' INT; exec bash "$ctl" -d "$dir" "$@"; }

stopped=0
stop_room() {
  [ $stopped = 1 ] && return
  stopped=1
  echo
  echo "stopping the room..."
  (room_ctl stop)
  echo "stopped."
}
trap stop_room EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

(room_ctl start --bin "$bin" --port "$port" --owner $$)

processes=$(room_ctl status)
me="bash $0"
[ "$dir" = "$top/room" ] || me+=" --dir $dir"
cat <<EOF

The simulated room runs in $dir:
  ${processes//$'\n'/$'\n'  }

  panelsim  touch panel on dev/ttySP4 (configuration image conf/panel.img)
  bus       field devices on dev/ttyUSB0: SF6/O2 (1), ozone (2), transformer (3),
            water level (4), air-conditioner sensor (5), temperature/humidity (7)
  airc      air-conditioner controller on dev/ttyUSB2
  smhost    polls conf/devices.lst into tmp/dbDat0.db3 and tmp/dbHis0.db3
  iedgate   IEC 61850 server on port $port, reading the database, the panel and dev/dio;
            its MMS file store is vmd-filestore/

Connect a client:
  $bin/mmscli -p $port ls
  $bin/mmscli -p $port read ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f
  $bin/mmscli -p $port report ANIEDMONT/LLN0.RP.urcbMeasure01
  $bin/mmscli -p $port operate ANIEDMONT/lightGGIO_1_1.SPCSO true
Change the room from another terminal:
  $me set 7 hr 1 312        temperature of sensor 7 to 31.2 degrees
  $me fault 7 silent        sensor 7 stops answering (state 2); "fault 7 none" heals it
  $me key 0D00 1            the panel's light key: lights on
  $me input 1 on            presence detector input active
  $me status                which processes run
  $me log iedgate           a log as UTF-8 (the files are GBK; the last run's are NAME.log.1)

Ctrl-C stops every process of the room.
EOF

# Tell when a process of the room ends by itself; the others keep running.
declare -A told=()
while true; do
  while read -r name pid state _; do
    [ "$name" = process ] && continue
    if [ "$state" = stopped ] && [ -z "${told[$name]:-}" ]; then
      echo "$(date +%T) $name has ended; see $dir/log/$name.log"
      told[$name]=1
    elif [ "$state" = running ]; then
      unset "told[$name]"
    fi
  done < <(room_ctl status)
  sleep 2
done
