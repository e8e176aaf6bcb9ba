#!/usr/bin/env bash
# Runs a command on a private virtual X display, so that tests which grab keys
# or move windows never see each other. Usage: with-xvfb.sh COMMAND [ARGS...]
set -uo pipefail
HALCYRA_SERVICE_PIDS=()
export HALCYRA_SERVICE_LOG_DIR=${HALCYRA_SERVICE_LOG_DIR:-/tmp}
# shellcheck source=/dev/null
source "$(dirname "$0")/services/xvfb.sh" || exit 1
"$@"
status=$?
for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
wait 2>/dev/null
exit $status
