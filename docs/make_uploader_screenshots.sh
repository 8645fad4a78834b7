#!/usr/bin/env bash
# Takes the screenshots of followed uploaders: the table after a follow typed
# into the edit box, the panel "关注的UP主" (docs/uploader_panel.png) and the
# chart of an uploader's followers (docs/follower_chart.png), from the real
# program under Xvfb against the sample site, over ten days of seeded counts.
# Usage: docs/make_uploader_screenshots.sh [OUTDIR]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

out=${1:-$VEXMOOR_ROOT/docs}
mkdir -p "$out"
ensure_packages imagemagick xcompmgr hsetroot x11-utils sqlite3 xdotool
configure_tree "$VEXMOOR_ROOT/build"
build_targets "$VEXMOOR_ROOT/build" vexmoor vexmoor-sample-site

source "$VEXMOOR_ROOT/docs/screenshot_lib.sh"
start_sample_site
export VEXMOOR_API_HOST=$host VEXMOOR_PAGE_HOST=$host VEXMOOR_WEB_API=http://$host
export VEXMOOR_NOTIFY=0
start_desktop 1200x760
shot() { /usr/bin/import -window root -crop "$1" +repage "$out/$2"; echo "wrote $out/$2"; }
# main_window: sets win, X and Y once the main window is shown and stays.
main_window() {
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Vexmoor$' | tail -n 1 || true)
    if [ -n "$win" ] && geometry=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null); then
      eval "$geometry"
      return
    fi
    sleep 0.2
  done
  echo "no main window" >&2
  exit 1
}

# The first run follows two uploaders from the edit box.
"$work/vexmoor" >/dev/null 2>&1 &
pid=$!
sleep 3
main_window
for uploader in https://space.bilibili.com/3810021 UID:5520017; do
  xdotool mousemove $((X + 220)) $((Y + 75)) click 1
  xdotool type --delay 20 "$uploader"
  xdotool key Return
  sleep 6
done
shot 860x560+$((X - 30))+$((Y - 30)) uploader_table.png
kill -TERM "$pid"
wait "$pid" || true

# Ten days of counts, every half hour, rising to what the site said.
now=$(date +%s)
sqlite3 "$work/vexmoor-history.sqlite3" <<SQL
WITH RECURSIVE step(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM step WHERE n < 480)
INSERT INTO follower (uploader, time, last_seen, followers, following)
SELECT f.uploader, $now - n * 1800, $now - n * 1800,
       CAST(f.followers * (1 - 0.08 * n / 480.0 - 0.004 * abs(sin(n / 12.0))) AS INTEGER), 42
FROM step, follower AS f WHERE f.time = (SELECT max(time) FROM follower AS g
                                         WHERE g.uploader = f.uploader);
SQL

# The second run: the panel from the row menu's last item, then the chart.
"$work/vexmoor" >/dev/null 2>&1 &
pids+=($!)
sleep 4
main_window
xdotool mousemove $((X + 80)) $((Y + 130 + 30 + 12)) click 3
sleep 1
xdotool key Up Return
panel=$(xdotool search --sync --onlyvisible --name '^关注的UP主$' | head -n 1)
sleep 2
/usr/bin/import -window "$panel" "$out/uploader_panel.png"
echo "wrote $out/uploader_panel.png"
eval "$(xdotool getwindowgeometry --shell "$panel")"
# "粉丝图表", the second of the buttons at the bottom right, for the first row.
xdotool mousemove $((X + 626)) $((Y + 335)) click 1
chart=$(xdotool search --sync --onlyvisible --name '^粉丝数 - ' | head -n 1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$chart")"
xdotool mousemove $((X + 500)) $((Y + 250))
sleep 1
/usr/bin/import -window "$chart" "$out/follower_chart.png"
echo "wrote $out/follower_chart.png"
