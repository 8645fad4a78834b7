# Shared by the screenshot scripts: a work directory with a copy of the
# program and five sample videos in its list, the sample site on loopback,
# and a private Xvfb desktop with a compositor. Source after common.sh.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cp "$VEXMOOR_ROOT/build/src/vexmoor" "$work/"
printf '%s' "170005|170004|170003|170002|170001|" >"$work/zuvure.ini"

# Sets host to the sample site's 127.0.0.1:PORT.
start_sample_site() {
  "$VEXMOOR_ROOT/build/tools/sample_site/vexmoor-sample-site" --port 0 >"$work/site.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q 'http://127' "$work/site.log" && break; sleep 0.1; done
  host=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/site.log" | head -n 1)
}

# start_desktop WIDTHxHEIGHT: exports DISPLAY.
start_desktop() {
  local display=:$((200 + RANDOM % 300))
  Xvfb "$display" -screen 0 "$1x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  hsetroot -solid "#3b6e9c" >/dev/null
  xcompmgr >/dev/null 2>&1 &
  pids+=($!)
}
