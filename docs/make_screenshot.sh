#!/usr/bin/env bash
# Takes docs/screenshot.png: the real program under Xvfb, with a compositor so
# that its translucent window shows the desktop through, and a few rows from
# the sample site's JSON interface.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

ensure_packages imagemagick xcompmgr hsetroot x11-utils
configure_tree "$VEXMOOR_ROOT/build"
build_targets "$VEXMOOR_ROOT/build" vexmoor vexmoor-sample-site

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cp "$VEXMOOR_ROOT/build/src/vexmoor" "$work/"
printf '%s' "170005|170004|170003|170002|170001|" >"$work/zuvure.ini"

"$VEXMOOR_ROOT/build/tools/sample_site/vexmoor-sample-site" --port 0 >"$work/site.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'http://127' "$work/site.log" && break; sleep 0.1; done
host=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/site.log" | head -n 1)

display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1000x620x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
hsetroot -solid "#3b6e9c" >/dev/null
xcompmgr >/dev/null 2>&1 &
pids+=($!)

VEXMOOR_WEB_API=http://$host VEXMOOR_PAGE_HOST=$host "$work/vexmoor" >/dev/null 2>&1 &
pids+=($!)
xdotool search --sync --onlyvisible --name '^Vexmoor$' >/dev/null
sleep 2 # the opening effect, and a frame or two of the logo

/usr/bin/import -window root -crop 860x560+70+30 +repage "$VEXMOOR_ROOT/docs/screenshot.png"
echo "wrote docs/screenshot.png"
