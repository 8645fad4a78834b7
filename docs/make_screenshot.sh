#!/usr/bin/env bash
# Takes docs/screenshot.png: the real program under Xvfb, with a compositor so
# that its translucent window shows the desktop through, and a few rows from
# the sample site's JSON interface after a refresh (their growth drawn).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

ensure_packages imagemagick xcompmgr hsetroot x11-utils
configure_tree "$VEXMOOR_ROOT/build"
build_targets "$VEXMOOR_ROOT/build" vexmoor vexmoor-sample-site

source "$VEXMOOR_ROOT/docs/screenshot_lib.sh"
start_sample_site
start_desktop 1000x620

VEXMOOR_WEB_API=http://$host VEXMOOR_PAGE_HOST=$host "$work/vexmoor" >/dev/null 2>&1 &
pids+=($!)
xdotool search --sync --onlyvisible --name '^Vexmoor$' >/dev/null
sleep 65 # one refresh after the first, so that the table draws growth

/usr/bin/import -window root -crop 860x560+70+30 +repage "$VEXMOOR_ROOT/docs/screenshot.png"
echo "wrote docs/screenshot.png"
