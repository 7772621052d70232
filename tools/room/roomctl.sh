#!/usr/bin/env bash
# Runs a simulated room in a folder: lays it out, starts and stops its
# processes, and drives the simulators. tools/room.sh and the integration
# test both go through here.
#
# usage: roomctl.sh [-d DIR] COMMAND [ARGS]
#   start [--bin BIN] [--port PORT] [--owner PID]
#                        lay out DIR and start the room in the background;
#                        with --owner the room stops once process PID is gone
#   stop                 stop every process the room started
#   status               the room's processes, their state and logs
#   stop-one NAME        stop one process (smhost, iedgate, ...)
#   start-one NAME       start it again
#   set ADDR TABLE REG VALUE...
#                        change registers of a field device (mbsim on ttyUSB0)
#   fault ADDR none|silent|badcrc|short|exception [CODE]
#                        make a field device misbehave
#   airc COMMAND...      an mbsim command for the air-conditioner controller
#   key ADDR VALUE       press a panel key (hex, as the panel sends it)
#   panel COMMAND...     any command of the panel simulator (dump, log, ...)
#   input N on|off       digital input N (1 to 8) active or idle
#   inputs               the digital-I/O state file: inputs and outputs
#   log NAME [-f]        a process's log of this run, as UTF-8; -f follows it
# DIR defaults to ./room; BIN to the build's bin folder; PORT to 10102.
# Each start keeps the previous run's logs as log/NAME.log.1; the lines the
# room adds to a log begin with the time and "room:".
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$PWD/room
if [ "${1:-}" = "-d" ]; then
  [ $# -ge 2 ] || { echo "roomctl: -d needs a folder" >&2; exit 2; }
  dir=$2
  shift 2
fi
if [ "${1:-}" = start ]; then mkdir -p "$dir"; fi
if [ -d "$dir" ]; then dir=$(cd "$dir" && pwd); fi

# Processes in start order; stopped in the reverse order.
names=(panelsim bus airc smhost iedgate)
wait_s=20

die() { echo "roomctl: $*" >&2; exit 1; }

# A line of the room's own in the log of process NAME.
note() { printf '%s room: %s\n' "$(date '+%F %T')" "$2" >>"$dir/log/$1.log"; }

# Commands other than start and stop need a room that has run in DIR.
need_room() {
  [ -d "$dir/run" ] && return
  die "no room has run in $dir; a room started with --dir DIR is driven with the same --dir before the command"
}

# A process is known by its pid and its start time, so that a pid reused
# after the process ended is never taken for it; pid files hold both.
proc_fields() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  echo "${stat##*) }"
}

start_time() { local f; f=($(proc_fields "$1")) && echo "${f[19]}"; }

# Running, and not a zombie waiting for its parent.
proc_alive() {
  local f
  f=($(proc_fields "$1")) && [ "${f[0]}" != Z ] && [ "${f[19]}" = "$2" ]
}

pid_of() { local id; id=$(cat "$dir/run/$1.pid" 2>/dev/null) && echo "${id% *}"; }

alive() {
  local id
  id=$(cat "$dir/run/$1.pid" 2>/dev/null) && proc_alive ${id% *} ${id#* }
}

# Waits until the command succeeds; fails once process NAME is gone or
# after wait_s seconds.
wait_for() {
  local name=$1 what=$2
  shift 2
  local end=$((SECONDS + wait_s))
  until "$@"; do
    if ! alive "$name"; then
      note "$name" "ended before its $what"
      die "$name ended before its $what; see $dir/log/$name.log"
    fi
    if [ $SECONDS -ge $end ]; then
      note "$name" "no $what within ${wait_s}s"
      die "$name: no $what within ${wait_s}s; see $dir/log/$name.log"
    fi
    sleep 0.1
  done
}

logged() { grep -qF -- "$2" "$dir/log/$1.log" 2>/dev/null; }

# The command line of each process, run in the room's folder.
command_of() {
  case $1 in
    panelsim) echo ./panelsim --link dev/ttySP4 --load conf/panel.img --ctl run/panel.sock ;;
    bus)
      local images=""
      for img in sf6a o3 bwdk3208e leakpv aircktc; do
        images+=" --image conf/$img.img"
      done
      echo ./mbsim --link dev/ttyUSB0 --control run/bus.fifo $images --image conf/envir.img ;;
    airc) echo ./mbsim --link dev/ttyUSB2 --control run/airc.fifo --image conf/airc-controller.img ;;
    smhost) echo ./smhost -l conf/devices.lst -d tmp/dbDat0.db3 -H tmp/dbHis0.db3 -i 1000 ;;
    iedgate) echo ./iedgate "$(cat "$dir/run/port")" ;;
    *) die "no process $1 (one of: ${names[*]})" ;;
  esac
}

# Waits until a freshly started process serves.
wait_ready() {
  case $1 in
    panelsim) wait_for panelsim "panel pty" test -S "$dir/run/panel.sock" -a -e "$dir/dev/ttySP4" ;;
    bus) wait_for bus "pty" test -e "$dir/dev/ttyUSB0" ;;
    airc) wait_for airc "pty" test -e "$dir/dev/ttyUSB2" ;;
    smhost) wait_for smhost "first poll" logged smhost "[smhost] sid=" ;;
    iedgate) wait_for iedgate "running server" logged iedgate "IedStart ok!" ;;
  esac
}

# Each process gets a session of its own, so a Ctrl-C at the terminal
# reaches only the script that stops them in order.
start_one() {
  local name=$1
  alive "$name" && die "$name runs already (pid $(pid_of "$name"))"
  local cmd
  cmd=$(command_of "$name")
  # The subshell becomes the program: its pid is the program's. SIGINT is
  # the program's own, even when tools/room.sh had this script ignore it.
  (note "$name" "starting $cmd (pid $BASHPID)" && cd "$dir" &&
    exec setsid env --default-signal=INT $cmd >>"log/$name.log" 2>&1 </dev/null) &
  echo "$! $(start_time $!)" >"$dir/run/$name.pid"
  wait_ready "$name"
}

# iedgate ends its loop on SIGINT only; the others take SIGTERM.
stop_one() {
  local name=$1 pid sig=TERM
  pid=$(pid_of "$name") || true
  [ "$name" = iedgate ] && sig=INT
  if alive "$name"; then
    note "$name" "stopping it (SIG$sig)"
    kill -s $sig "$pid" 2>/dev/null || true
    local end=$((SECONDS + 10))
    while alive "$name" && [ $SECONDS -lt $end ]; do sleep 0.05; done
    if alive "$name"; then
      note "$name" "it does not stop; killing it"
      echo "roomctl: $name (pid $pid) does not stop; killing it" >&2
      kill -s KILL "$pid" 2>/dev/null || true
    else
      note "$name" "stopped"
    fi
  elif [ -n "$pid" ]; then
    note "$name" "had ended by itself (pid $pid)"
  fi
  rm -f "$dir/run/$name.pid"
}

stop_all() {
  local i
  for ((i = ${#names[@]} - 1; i >= 0; i--)); do stop_one "${names[i]}"; done
  local watcher
  watcher=$(pid_of watcher) || true
  if [ -n "$watcher" ] && [ "$watcher" != "$BASHPID" ] && alive watcher; then
    kill "$watcher" 2>/dev/null || true
  fi
  rm -f "$dir/run/watcher.pid" "$dir/run/watching"
}

# The room's folder: programs and plug-ins linked from the build, the
# configuration, the digital-I/O file, an empty database folder and the
# gateway's MMS file store (vmd-filestore/, kept from run to run).
layout() {
  local bin=$1
  mkdir -p "$dir"/{conf,dev,log,run,tmp,vmd-filestore}
  local f
  for f in iedgate smhost mbsim panelsim libvekdb.so libvekser.so libveksm.so; do
    [ -e "$bin/$f" ] || die "$bin/$f is missing; build the tree first"
    ln -sfn "$bin/$f" "$dir/$f"
  done
  cp "$here"/devices.lst "$here"/panel.img "$here"/envir.img "$here"/airc-controller.img "$dir/conf/"
  for f in sf6a o3 bwdk3208e leakpv aircktc; do
    cp "$here/../../sim/modbus/images/$f.img" "$dir/conf/"
  done
  cp "$here/vekser.conf" "$dir/vekser.conf"
  # All inputs idle, all outputs off (active-low).
  printf '\377\377' >"$dir/dev/dio"
}

# Stops the room when the owner process is gone (a test that crashed).
watch_owner() {
  local owner=$1 since
  since=$(start_time "$owner") || die "no process $owner to watch"
  # The mark exists from before the watcher runs until stop_all.
  : >"$dir/run/watching"
  (
    trap '' INT
    while proc_alive "$owner" "$since" && [ -e "$dir/run/watching" ]; do sleep 1; done
    [ ! -e "$dir/run/watching" ] || stop_all
  ) </dev/null >/dev/null 2>&1 &
  echo "$! $(start_time $!)" >"$dir/run/watcher.pid"
}

cmd_start() {
  local bin="" port=10102 owner=""
  while [ $# -gt 0 ]; do
    case $1 in
      --bin) bin=$2; shift 2 ;;
      --port) port=$2; shift 2 ;;
      --owner) owner=$2; shift 2 ;;
      *) die "start: unknown option $1" ;;
    esac
  done
  [ -n "$bin" ] || bin=$here/../../build/bin
  bin=$(cd "$bin" && pwd)
  [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "port $port is not a TCP port"
  local name
  for name in "${names[@]}"; do
    alive "$name" && die "the room in $dir runs already; stop it first"
  done
  layout "$bin"
  echo "$port" >"$dir/run/port"
  rotate_logs
  # On any failure below, take down what did start.
  trap 'stop_all' EXIT
  [ -z "$owner" ] || watch_owner "$owner"
  room_env
  for name in "${names[@]}"; do start_one "$name"; done
  trap - EXIT
}

# The previous run's logs stay, one run back.
rotate_logs() {
  local log
  for log in "$dir"/log/*.log; do
    [ ! -e "$log" ] || mv -f "$log" "$log.1"
  done
}

# The room's channel map is its vekser.conf, not the caller's; the gateway's
# instance lock ("iedgate.pid", holding its pid) stays inside the room, apart
# from the records of run/.
room_env() {
  unset VEKSER_MAP
  mkdir -p "$dir/run/lock"
  export IEDGATE_LOCK_DIR=$dir/run/lock
}

cmd_status() {
  local name pid state
  printf '%-9s %-8s %-8s %s\n' process pid state log
  for name in "${names[@]}"; do
    pid=$(pid_of "$name") || pid=""
    state=stopped
    alive "$name" && state=running
    printf '%-9s %-8s %-8s %s\n' "$name" "${pid:--}" "$state" "$dir/log/$name.log"
  done
}

# One command line to an mbsim; its complaints land in its log and are shown.
mbsim_command() {
  local name=$1
  shift
  alive "$name" || die "$name is not running"
  local log=$dir/log/$name.log before
  before=$(stat -c %s "$log")
  timeout 5 bash -c 'printf "%s\n" "$2" >"$1"' _ "$dir/run/$name.fifo" "$*" ||
    die "$name does not take commands"
  sleep 0.3
  local said
  said=$(tail -c +$((before + 1)) "$log" | grep -F -- "mbsim: $*:" || true)
  [ -z "$said" ] || die "${said#mbsim: }"
}

# One command to the panel simulator's control socket; prints its answer.
panel_command() {
  alive panelsim || die "panelsim is not running"
  perl -MIO::Socket::UNIX -e '
    my $s = IO::Socket::UNIX->new(Peer => $ARGV[0]) or die "roomctl: panel socket: $!\n";
    print $s "$ARGV[1]\n";
    while (my $line = <$s>) {
      exit 0 if $line eq "ok\n";
      if ($line =~ /^err (.*)/) { print STDERR "roomctl: panel: $1\n"; exit 1; }
      print $line;
    }
    exit 1;' "$dir/run/panel.sock" "$*"
}

# Digital input N (1 to 8) active or idle: byte 0 of the state file, bit
# N-1, active-low, changed under the file's exclusive lock.
cmd_input() {
  [ $# -eq 2 ] && [[ $1 =~ ^[1-8]$ ]] && [[ $2 =~ ^(on|off)$ ]] || die "input N on|off, N from 1 to 8"
  perl -e '
    use Fcntl qw(:flock SEEK_SET);
    my ($path, $n, $on) = @ARGV;
    open(my $f, "+<", $path) or die "roomctl: $path: $!\n";
    binmode $f;
    flock($f, LOCK_EX) or die "roomctl: lock $path: $!\n";
    read($f, my $b, 1) == 1 or die "roomctl: $path is empty\n";
    my $v = ord($b);
    $v = $on eq "on" ? ($v & ~(1 << ($n - 1))) : ($v | (1 << ($n - 1)));
    seek($f, 0, SEEK_SET);
    print $f chr($v & 0xFF);
    close($f);' "$dir/dev/dio" "$1" "$2"
}

# The logs are GBK, like the panel and the database; a byte that is no GBK
# shows as U+FFFD. A GBK character never holds a newline byte, so lines
# convert one by one, as they come when following.
cmd_log() {
  [ $# -eq 1 ] || { [ $# -eq 2 ] && [ "$2" = -f ]; } || die "log NAME [-f]"
  [[ " ${names[*]} " == *" $1 "* ]] || die "no process $1 (one of: ${names[*]})"
  local log=$dir/log/$1.log
  [ -e "$log" ] || die "$log does not exist"
  local to_utf8='BEGIN { $| = 1 } $_ = encode("UTF-8", decode("gbk", $_))'
  if [ $# -eq 2 ]; then
    tail -n +1 -F "$log" | perl -MEncode -pe "$to_utf8"
  else
    perl -MEncode -pe "$to_utf8" "$log"
  fi
}

cmd_inputs() {
  local bytes
  bytes=$(od -An -tx1 -N2 "$dir/dev/dio" | tr -d ' ')
  [ ${#bytes} -eq 4 ] || die "$dir/dev/dio does not hold two bytes"
  local in=$((16#${bytes:0:2})) out=$((16#${bytes:2:2})) i line=""
  for i in 1 2 3 4 5 6 7 8; do line+=" in$i=$(((in >> (i - 1) & 1) == 0 ? 1 : 0))"; done
  for i in 0 1 2 3; do line+=" out$i=$(((out >> i & 1) == 0 ? 1 : 0))"; done
  echo "${line# }"
}

[ $# -ge 1 ] || { sed -n '/^# usage/,/^# DIR/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
command=$1
shift
case $command in start|stop) ;; *) need_room ;; esac
case $command in
  start) cmd_start "$@" ;;
  stop) stop_all ;;
  status) cmd_status ;;
  stop-one) stop_one "${1:?stop-one NAME}" ;;
  start-one)
    command_of "${1:?start-one NAME}" >/dev/null
    room_env
    start_one "$1" ;;
  set) [ $# -ge 4 ] || die "set ADDR TABLE REG VALUE..."; mbsim_command bus set "$@" ;;
  fault) [ $# -ge 2 ] || die "fault ADDR none|silent|badcrc|short|exception [CODE]"; mbsim_command bus fault "$@" ;;
  airc) [ $# -ge 1 ] || die "airc COMMAND..."; mbsim_command airc "$@" ;;
  key) [ $# -eq 2 ] || die "key ADDR VALUE"; panel_command key "$@" ;;
  panel) [ $# -ge 1 ] || die "panel COMMAND..."; panel_command "$@" ;;
  input) cmd_input "$@" ;;
  inputs) cmd_inputs ;;
  log) cmd_log "$@" ;;
  *) die "unknown command $command" ;;
esac
