# Sourced by the test and run scripts: starts a virtual X display, exports
# DISPLAY and records the process in HALCYRA_SERVICE_PIDS for clean-up.
halcyra_start_xvfb() {
  local fifo_dir number
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/displayfd"
  # Xvfb picks a free display itself and writes its number, so parallel
  # starts never race for the same one.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension RANDR +extension XTEST \
    3>"$fifo_dir/displayfd" >>"${HALCYRA_SERVICE_LOG_DIR:-/tmp}/xvfb.log" 2>&1 &
  HALCYRA_SERVICE_PIDS+=($!)
  read -r -t 20 number <"$fifo_dir/displayfd"
  rm -rf "$fifo_dir"
  if [ -z "${number:-}" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}
halcyra_start_xvfb
