#!/usr/bin/env bash
# Runs a command with a private D-Bus session bus and an unlocked gnome-keyring on it, so that a
# test whose sign-in must survive a reload keeps it in a keyring no other test writes to.
# Usage: with-keyring.sh COMMAND [ARGS...]
set -uo pipefail
HALCYRA_SERVICE_PIDS=()
export HALCYRA_SERVICE_LOG_DIR=${HALCYRA_SERVICE_LOG_DIR:-/tmp}
cleanup() {
  for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "${HALCYRA_TEST_KEYRING_HOME:-}"
}
trap cleanup EXIT
# shellcheck source=/dev/null
source "$(dirname "$0")/services/dbus.sh" || exit 1
"$@" <&0 &
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM INT
wait "$child"
exit $?
