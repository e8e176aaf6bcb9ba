#!/usr/bin/env bash
# Runs the shell and records its pid and exit status where the test can read
# them: the driver that starts the app is its parent, not the test.
"$HALCYRA_E2E_BINARY" "$@" &
pid=$!
echo "$pid" >"$HALCYRA_E2E_STATUS_FILE.pid"
wait "$pid"
echo $? >"$HALCYRA_E2E_STATUS_FILE"
