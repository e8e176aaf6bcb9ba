#!/usr/bin/env bash
# A headless Wayland desktop for the tests, run as an unprivileged user inside
# its own `dbus-run-session` (sway refuses to run as root): PipeWire, sway with
# XWayland, and the desktop portal with its wlroots backend (Screenshot).
# Writes the session's environment to $1 once everything is up, then waits
# until it is killed; everything it started ends with it.
set -uo pipefail
ready=$1
dir=$(dirname "$ready")
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$dir/config/sway" "$dir/config/xdg-desktop-portal-wlr"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$dir/config"
export HOME="$dir"
export XDG_CURRENT_DESKTOP=sway
unset DISPLAY WAYLAND_DISPLAY

# Who to end: runuser and dbus-run-session start this script in a session of
# its own, out of the reach of the caller's process group.
echo "$$ $(ps -o pgid= -p $$ | tr -d ' ')" >"$dir/desktop.pid"

pids=()
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null; done
  wait 2>/dev/null
}
trap finish EXIT
trap 'exit 0' TERM INT

# The portal backend needs a running PipeWire even for screenshots.
pipewire >"$dir/pipewire.log" 2>&1 &
pids+=($!)

cat >"$dir/config/sway/config" <<SWAY
xwayland force
# One known colour behind every window, to tell the desktop from a window in a screenshot.
output HEADLESS-1 resolution 1920x1080 position 0 0 bg #205080 solid_color
exec env > "$dir/sway.env"
SWAY
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --config "$dir/config/sway/config" >"$dir/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$dir/sway.env" ] && grep -q '^WAYLAND_DISPLAY=' "$dir/sway.env" && break
  sleep 0.05
done
if ! grep -q '^WAYLAND_DISPLAY=' "$dir/sway.env" 2>/dev/null; then
  echo "sway did not start; see $dir/sway.log" >&2
  exit 1
fi
WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$dir/sway.env")
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$dir/sway.env")
SWAYSOCK=$(sed -n 's/^SWAYSOCK=//p' "$dir/sway.env")
export WAYLAND_DISPLAY DISPLAY SWAYSOCK
# The X server starts with sway ("force"); wait until it answers.
for _ in $(seq 1 200); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
# The test runner (root) reads window properties and sends keys through X.
xhost +si:localuser:root >/dev/null

# An unlocked keyring, so that storing the sign-in never puts a prompt on the screen.
mkdir -p "$HOME/.local/share/keyrings"
echo -n pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>>"$dir/keyring.log"
# Portals the bus starts on demand see the desktop too.
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR
/usr/libexec/xdg-desktop-portal-wlr >"$dir/portal-wlr.log" 2>&1 &
pids+=($!)
/usr/libexec/xdg-desktop-portal -r >"$dir/portal.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
  gdbus introspect --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop 2>/dev/null |
    grep -q org.freedesktop.portal.Screenshot && break
  sleep 0.05
done

{
  echo "WAYLAND_DISPLAY=$WAYLAND_DISPLAY"
  echo "DISPLAY=$DISPLAY"
  echo "SWAYSOCK=$SWAYSOCK"
  echo "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"
  echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
} >"$ready.tmp"
mv "$ready.tmp" "$ready"
while :; do sleep 1; done
