#!/usr/bin/env bash
# Starts the local stand-ins for the hosted backend and the speech service,
# then HalcyraGlass. Without a display it runs on a virtual one and says so.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
out="$root/test-output/run"
mkdir -p "$out"
export HALCYRA_SERVICE_LOG_DIR="$out"

HALCYRA_SERVICE_PIDS=()
STANDIN_GROUPS=()
cleanup() {
  # npm runs each stand-in through a chain of processes: end the whole group.
  for group in "${STANDIN_GROUPS[@]}"; do kill -- "-$group" 2>/dev/null; done
  for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts one stand-in and waits for its LISTENING line.
start_standin() {
  local name=$1 port=$2
  [ -f "dev/$name/package.json" ] || return 0
  # Accounts made under make run are confirmed at once, so signing up leads straight to signing in.
  HALCYRA_DEV_AUTOCONFIRM=1 PORT=$port setsid npm --prefix "dev/$name" start --silent >"$out/$name.log" 2>&1 &
  STANDIN_GROUPS+=($!)
  for _ in $(seq 1 200); do
    if grep -q '^LISTENING ' "$out/$name.log" 2>/dev/null; then
      echo "The $name stand-in is at $(grep -m1 '^LISTENING ' "$out/$name.log" | cut -d' ' -f2) (log: $out/$name.log)"
      return 0
    fi
    sleep 0.1
  done
  echo "The $name stand-in did not start; see $out/$name.log" >&2
  return 1
}

start_standin backend 54321 || exit 1
start_standin speech 54322 || exit 1

if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=/dev/null
  source scripts/services/xvfb.sh || exit 1
  echo "No display is available: HalcyraGlass runs on the virtual display $DISPLAY (Xvfb)."
  (
    sleep 6
    if import -display "$DISPLAY" -window root "$out/screenshot.png" 2>/dev/null; then
      echo "A screenshot of the virtual display is in $out/screenshot.png"
    fi
  ) &
fi

for service in pulseaudio; do
  if [ -z "${PULSE_SERVER:-}" ] && [ -f "scripts/services/$service.sh" ] && ! pactl info >/dev/null 2>&1; then
    # No sound server: start one so that audio capture has devices to open.
    # shellcheck source=/dev/null
    source "scripts/services/$service.sh" && echo "Started a PulseAudio server for audio capture ($PULSE_SERVER)."
  fi
done

echo "Starting HalcyraGlass (stop it with Ctrl+C)"
"$BUILD_DIR/stage/HalcyraGlass" "$@"
