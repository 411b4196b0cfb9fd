#!/usr/bin/env bash
# Starts one of the eighteen programs (default Jix61MK2); with no real device linked, the device emulator plays the
# program's instrument and the GPS receiver (and, for the EM61-MK2, the tilt meter) on the program's default ports
# (instrument COM4, GPS COM6, tilt meter COM7), as a survey (--demo): readings that follow the ground along the GPS
# walk, with a buried target now and then.
#
#   tools/start-default.sh [BUILD_DIR [PROGRAM]]    e.g. tools/start-default.sh build Zanth38MK2
#   tools/start-default.sh --devices PROGRAM        prints the emulator's ports for PROGRAM, one COMn=DEVICE a line
set -euo pipefail

# The emulator's device list of a program: its instrument on the instrument port (set as the program expects it by
# default), the GPS receiver on the GPS port, the tilt meter on the tilt port of the EM61-MK2 builds (the only ones
# with a tilt meter).
devices_for() {
  local kind
  case "$1" in
    Jix61MK2 | Zanth61MK2) kind=em61mk2 ;;
    Jix61LX2 | Zanth61LX2) kind=em61lx2 ;;
    Jix31 | Zanth31) kind=em31mk2 ;;
    Jix38 | Zanth38) kind=em38 ;;
    Jix34-3 | Zanth34-3) kind=em34:sep=10 ;;  # the coil separation the programs expect by default
    Jix38MK2 | Zanth38MK2) kind=em38mk2 ;;
    Jix38-4 | Zanth38-4) kind=em384 ;;
    JixCS-21 | ZanthCS-21) kind=cs21 ;;
    Jix601 | Zanth601) kind=grad601 ;;
    *)
      echo "unknown program '$1' (one of Jix61MK2 Zanth61MK2 Jix61LX2 Zanth61LX2 Jix31 Zanth31 Jix38 Zanth38" \
        "Jix34-3 Zanth34-3 Jix38MK2 Zanth38MK2 Jix38-4 Zanth38-4 JixCS-21 ZanthCS-21 Jix601 Zanth601)" >&2
      return 1
      ;;
  esac
  echo "COM4=$kind"
  echo "COM6=gps"
  if [ "$kind" = em61mk2 ]; then echo "COM7=tilt"; fi
}

if [ "${1:-}" = --devices ]; then
  devices_for "${2:-Jix61MK2}"
  exit
fi

build=${1:-build}
program=${2:-Jix61MK2}
devices=$(devices_for "$program")
root=${ULVANE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/ulvane-root}
emulator_pid=""
if [ ! -e "$root/dev/COM4" ] && [ -x "$build/tools/devemu" ]; then
  ports=()
  for d in $devices; do ports+=(--port "$d"); done
  "$build/tools/devemu" --root "$root" --no-stdin --demo "${ports[@]}" >/dev/null &
  emulator_pid=$!
  trap '[ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true' EXIT
  for d in $devices; do
    for _ in $(seq 50); do [ -e "$root/dev/${d%%=*}" ] && break; sleep 0.1; done
  done
fi
ULVANE_ROOT="$root" "$build/apps/$program"
