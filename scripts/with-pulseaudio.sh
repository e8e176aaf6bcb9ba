#!/usr/bin/env bash
# Runs a command against a private PulseAudio server, so that tests which
# switch the default devices never see each other. Usage: with-pulseaudio.sh COMMAND [ARGS...]
exec "$(dirname "$0")/with-service.sh" pulseaudio "$@"
