#!/usr/bin/env bash
# Runs a command with a private instance of one of the test services in scripts/services/
# (pulseaudio, pipewire-pulse, dbus), stopped and cleaned up when the command ends.
# Usage: with-service.sh SERVICE COMMAND [ARGS...]
set -uo pipefail
service=$1
shift
HALCYRA_SERVICE_PIDS=()
# Only the folders this run's service makes are removed at the end, never the caller's.
unset HALCYRA_PULSE_DIR HALCYRA_TEST_KEYRING_HOME
export HALCYRA_SERVICE_LOG_DIR=${HALCYRA_SERVICE_LOG_DIR:-/tmp}
cleanup() {
  for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  # The folders the service scripts make for their server's files.
  rm -rf "${HALCYRA_PULSE_DIR:-}" "${HALCYRA_TEST_KEYRING_HOME:-}"
}
trap cleanup EXIT
# shellcheck source=/dev/null
source "$(dirname "$0")/services/$service.sh" || exit 1
# In the background so that a timeout's TERM reaches the command at once and
# the server is still cleaned up; stdin stays the caller's.
"$@" <&0 &
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM INT
wait "$child"
exit $?
