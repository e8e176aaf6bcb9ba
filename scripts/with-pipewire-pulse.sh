#!/usr/bin/env bash
# Runs a command against a private PipeWire with its PulseAudio server
# (pipewire-pulse), the sound server of most current desktops, so that tests which
# switch the default devices never see each other. Usage: with-pipewire-pulse.sh COMMAND [ARGS...]
set -uo pipefail
HALCYRA_SERVICE_PIDS=()
export HALCYRA_SERVICE_LOG_DIR=${HALCYRA_SERVICE_LOG_DIR:-/tmp}
cleanup() {
  for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "${HALCYRA_PULSE_DIR:-}"
}
trap cleanup EXIT
# shellcheck source=/dev/null
source "$(dirname "$0")/services/pipewire-pulse.sh" || exit 1
# In the background so that a timeout's TERM reaches the command at once and
# the server is still cleaned up; stdin stays the caller's.
"$@" <&0 &
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM INT
wait "$child"
exit $?
