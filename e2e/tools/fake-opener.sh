#!/usr/bin/env bash
# Stands in for xdg-open and gnome-control-center: records how it was called.
printf '%s\t%s\n' "$(basename "$0")" "$*" >>"$HALCYRA_E2E_OPENED_FILE"
