# Sourced by the test and run scripts: starts a private D-Bus session bus with
# an unlocked gnome-keyring serving the Secret Service on it, exports
# DBUS_SESSION_BUS_ADDRESS and records the processes in HALCYRA_SERVICE_PIDS.
# HALCYRA_TEST_DBUS_ADDRESS marks the bus as a private test bus, so tests that
# write keyring items never touch a user's real keyring.
halcyra_start_dbus() {
  local log_dir=${HALCYRA_SERVICE_LOG_DIR:-/tmp}
  local info_dir address pid keyring_home
  info_dir=$(mktemp -d)
  dbus-daemon --session --nofork --print-address=3 --print-pid=4 \
    3>"$info_dir/address" 4>"$info_dir/pid" >>"$log_dir/dbus.log" 2>&1 &
  HALCYRA_SERVICE_PIDS+=($!)
  for _ in $(seq 1 100); do
    [ -s "$info_dir/address" ] && break
    sleep 0.05
  done
  address=$(head -n 1 "$info_dir/address" 2>/dev/null)
  rm -rf "$info_dir"
  if [ -z "$address" ]; then
    echo "dbus-daemon did not start" >&2
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS="$address"
  export HALCYRA_TEST_DBUS_ADDRESS="$address"

  # A throw-away home for the keyring files, unlocked with a known test password.
  keyring_home=$(mktemp -d "$log_dir/keyring-home.XXXXXX")
  export HALCYRA_TEST_KEYRING_HOME="$keyring_home"
  mkdir -p "$keyring_home/.local/share/keyrings"
  echo -n pw | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/.local/share" \
    gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>>"$log_dir/gnome-keyring.log"
  # The daemon forks away and claims org.freedesktop.secrets once it is ready;
  # the bus tells us its process id for the clean-up.
  for _ in $(seq 1 100); do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      sed -n 's/^ *uint32 //p')
    if [ -n "$pid" ]; then
      HALCYRA_SERVICE_PIDS+=("$pid")
      return 0
    fi
    sleep 0.05
  done
  echo "gnome-keyring-daemon did not provide the Secret Service" >&2
  return 1
}
halcyra_start_dbus
