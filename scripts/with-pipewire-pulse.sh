#!/usr/bin/env bash
# Runs a command against a private PipeWire with its PulseAudio server
# (pipewire-pulse), the sound server of most current desktops, so that tests which
# switch the default devices never see each other. Usage: with-pipewire-pulse.sh COMMAND [ARGS...]
exec "$(dirname "$0")/with-service.sh" pipewire-pulse "$@"
