# Sourced by the test scripts: starts a private PipeWire with its session
# manager (WirePlumber) and its PulseAudio server (pipewire-pulse) on a private
# socket, with the same devices as services/pulseaudio.sh, exports the same
# variables (PULSE_SERVER, HALCYRA_PULSE_DIR, HALCYRA_MIC_FIFO) and records the
# processes in HALCYRA_SERVICE_PIDS. Most current desktops serve the PulseAudio
# API this way; the shared PulseAudio server of the other suites is untouched.
halcyra_start_pipewire_pulse() {
  local dir log tries=0
  dir=$(mktemp -d "${TMPDIR:-/tmp}/halcyra-pipewire.XXXXXX")
  log="${HALCYRA_SERVICE_LOG_DIR:-/tmp}/pipewire-$(basename "$dir").log"
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home" "$dir/config"
  chmod 700 "$dir/runtime"
  # The session manager needs a session bus: a private one, so that parallel
  # servers never meet on the shared test bus.
  dbus-daemon --session --nofork --print-address=3 3>"$dir/bus" >>"$log" 2>&1 </dev/null &
  HALCYRA_SERVICE_PIDS+=($!)
  until [ -s "$dir/bus" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "the D-Bus daemon for PipeWire did not start; see $log" >&2
      return 1
    fi
    sleep 0.05
  done
  tries=0
  # Everything else in the private folder too: sockets, state, configuration.
  local -a env=(env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$dir/bus")"
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PIPEWIRE_RUNTIME_DIR="$dir/runtime"
    XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config" PULSE_RUNTIME_PATH="$dir/runtime/pulse")
  "${env[@]}" pipewire >>"$log" 2>&1 </dev/null &
  HALCYRA_SERVICE_PIDS+=($!)
  until [ -S "$dir/runtime/pipewire-0" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "PipeWire did not start; see $log" >&2
      return 1
    fi
    sleep 0.05
  done
  # Desktops run PipeWire with realtime scheduling; here it has none and shares
  # the processor with parallel suites, so a 10 ms graph cycle that misses its
  # turn loses a recording's samples. A larger cycle keeps them, as realtime
  # scheduling does on a desktop.
  "${env[@]}" pw-metadata -n settings 0 clock.min-quantum 2048 >>"$log" 2>&1
  "${env[@]}" wireplumber >>"$log" 2>&1 </dev/null &
  HALCYRA_SERVICE_PIDS+=($!)
  "${env[@]}" pipewire-pulse >>"$log" 2>&1 </dev/null &
  HALCYRA_SERVICE_PIDS+=($!)
  export HALCYRA_PULSE_DIR="$dir"
  export PULSE_SERVER="unix:$dir/runtime/pulse/native"
  export PULSE_RUNTIME_PATH="$dir/runtime/pulse"
  export PULSE_STATE_PATH="$dir/state"
  export HALCYRA_MIC_FIFO="$dir/mic.fifo"
  tries=0
  until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "pipewire-pulse did not start; see $log" >&2
      return 1
    fi
    sleep 0.1
  done
  pactl load-module module-null-sink sink_name=halcyra_speaker rate=48000 channels=2 format=s16le >/dev/null &&
    pactl load-module module-null-sink sink_name=halcyra_headphones rate=44100 channels=2 format=s16le >/dev/null &&
    pactl load-module module-pipe-source source_name=halcyra_mic "file=$dir/mic.fifo" format=s16le rate=44100 channels=1 >/dev/null ||
    { echo "pipewire-pulse refused the test devices; see $log" >&2; return 1; }
  # The session manager picks the defaults once it has seen the new devices.
  tries=0
  until pactl set-default-sink halcyra_speaker && pactl set-default-source halcyra_mic &&
    [ "$(pactl get-default-sink)" = halcyra_speaker ] && [ "$(pactl get-default-source)" = halcyra_mic ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "pipewire-pulse did not take the test devices as defaults; see $log" >&2
      return 1
    fi
    sleep 0.1
  done 2>/dev/null
}
halcyra_start_pipewire_pulse
