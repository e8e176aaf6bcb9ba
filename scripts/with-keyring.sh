#!/usr/bin/env bash
# Runs a command with a private D-Bus session bus and an unlocked gnome-keyring on it, so that a
# test whose sign-in must survive a reload keeps it in a keyring no other test writes to.
# Usage: with-keyring.sh COMMAND [ARGS...]
exec "$(dirname "$0")/with-service.sh" dbus "$@"
