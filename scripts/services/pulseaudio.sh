# Sourced by the test and run scripts: starts a private PulseAudio server with
# null outputs for the audio tests, exports PULSE_SERVER (and the runtime
# folders it uses) and records the process in HALCYRA_SERVICE_PIDS.
#
# Devices: output "halcyra_speaker" (default, 48 kHz stereo), output
# "halcyra_headphones" (to switch to) and input "halcyra_mic" (default,
# 44.1 kHz mono), which delivers the s16le samples written to the FIFO named
# by HALCYRA_MIC_FIFO.
halcyra_start_pulseaudio() {
  local dir config log
  dir=$(mktemp -d "${TMPDIR:-/tmp}/halcyra-pulse.XXXXXX")
  config="$dir/server.pa"
  log="${HALCYRA_SERVICE_LOG_DIR:-/tmp}/pulseaudio-$(basename "$dir").log"
  cat >"$config" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=halcyra_speaker rate=48000 channels=2 format=s16le
load-module module-null-sink sink_name=halcyra_headphones rate=44100 channels=2 format=s16le
load-module module-pipe-source source_name=halcyra_mic file=$dir/mic.fifo format=s16le rate=44100 channels=1
set-default-sink halcyra_speaker
set-default-source halcyra_mic
PA
  # Everything the server and its clients keep goes into the private folder;
  # no D-Bus, no autospawn, no realtime scheduling (works as root, headless).
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
  # Without the session bus (found through the variable or, with a display,
  # through the X root window): each private server would otherwise claim the
  # one bus name, and only the first would start.
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$dir/home" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n -F "$config" \
      --use-pid-file=false --realtime=false --high-priority=false --disallow-module-loading=false \
      --log-target=stderr >>"$log" 2>&1 </dev/null &
  HALCYRA_SERVICE_PIDS+=($!)
  local pid=$! tries=0
  export HALCYRA_PULSE_DIR="$dir"
  export PULSE_SERVER="unix:$dir/native"
  export PULSE_RUNTIME_PATH="$dir/runtime"
  export PULSE_STATE_PATH="$dir/state"
  export HALCYRA_MIC_FIFO="$dir/mic.fifo"
  until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "PulseAudio did not start; see $log" >&2
      return 1
    fi
    sleep 0.1
  done
}
halcyra_start_pulseaudio
