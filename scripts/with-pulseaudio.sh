#!/usr/bin/env bash
# Runs a command against a private PulseAudio server, so that tests which
# switch the default devices never see each other. Usage: with-pulseaudio.sh COMMAND [ARGS...]
set -uo pipefail
HALCYRA_SERVICE_PIDS=()
export HALCYRA_SERVICE_LOG_DIR=${HALCYRA_SERVICE_LOG_DIR:-/tmp}
# shellcheck source=/dev/null
source "$(dirname "$0")/services/pulseaudio.sh" || exit 1
"$@"
status=$?
for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
wait 2>/dev/null
rm -rf "${HALCYRA_PULSE_DIR:-}"
exit $status
