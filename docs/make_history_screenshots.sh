#!/usr/bin/env bash
# Takes the history's screenshots: growth in the table, a figure's tooltip,
# the right-click menu and the chart window (docs/chart_window.png), from the
# real program under Xvfb against the sample site, over ten days of seeded
# history. Usage: docs/make_history_screenshots.sh [OUTDIR]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

out=${1:-$VEXMOOR_ROOT/docs}
mkdir -p "$out"
ensure_packages imagemagick xcompmgr hsetroot x11-utils sqlite3
configure_tree "$VEXMOOR_ROOT/build"
build_targets "$VEXMOOR_ROOT/build" vexmoor vexmoor-sample-site

source "$VEXMOOR_ROOT/docs/screenshot_lib.sh"
start_sample_site
export VEXMOOR_API_HOST=$host VEXMOOR_PAGE_HOST=$host VEXMOOR_WEB_API=http://$host

# One run creates the file and records the site's figures; then ten days of
# samples every ten minutes are put before them, rising to those figures.
"$work/vexmoor" --print-table >/dev/null
now=$(date +%s)
sqlite3 "$work/vexmoor-history.sqlite3" <<SQL
WITH RECURSIVE step(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM step WHERE n < 1440)
INSERT INTO sample (video, time, last_seen, plays, danmaku, comments, favourites, coins)
SELECT s.video, $now - n * 600, $now - n * 600,
       CAST(s.plays * (1 - 0.3 * n / 1440.0 - 0.02 * abs(sin(n / 20.0))) AS INTEGER),
       CAST(s.danmaku * (1 - 0.25 * n / 1440.0) AS INTEGER),
       CAST(s.comments * (1 - 0.2 * n / 1440.0) AS INTEGER),
       CAST(s.favourites * (1 - 0.3 * n / 1440.0) AS INTEGER),
       CAST(s.coins * (1 - 0.3 * n / 1440.0) AS INTEGER)
FROM step, recent AS s WHERE s.time >= $now - 60;
UPDATE name SET time = $now - 864000;
SQL

start_desktop 1200x760

"$work/vexmoor" >/dev/null 2>&1 &
pids+=($!)
win=$(xdotool search --sync --onlyvisible --name '^Vexmoor$' | head -n 1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the window
shot() { /usr/bin/import -window root -crop "$1" +repage "$out/$2"; echo "wrote $out/$2"; }

shot 860x560+$((X - 30))+$((Y - 30)) history_growth.png

# Tooltip of the plays of the first row (columns start 30 px in, rows ~24 px
# high); Qt shows tooltips in the active window only.
xdotool windowfocus --sync "$win" || true
xdotool mousemove $((X + 30 + 120 + 100 + 40)) $((Y + 130 + 30 + 12))
sleep 0.5
xdotool mousemove_relative 2 1
sleep 2
shot 860x600+$((X - 30))+$((Y - 30)) history_tooltip.png

# Right-click on the third row.
xdotool mousemove $((X + 80)) $((Y + 130 + 30 + 48 + 12)) click 3
sleep 1
shot 860x560+$((X - 30))+$((Y - 30)) history_menu.png

# "历史图表…", the second item.
xdotool key Down Down Return
chart=$(xdotool search --sync --onlyvisible --name '历史图表' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$chart")"
xdotool mousemove $((X + 500)) $((Y + 250))
sleep 1
/usr/bin/import -window "$chart" "$out/chart_window.png"
echo "wrote $out/chart_window.png"
