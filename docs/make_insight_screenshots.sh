#!/usr/bin/env bash
# Takes the screenshots of what the history tells: a plays tooltip with
# 今日新增/昨日新增 and the rate, a chart of three videos
# (docs/chart_several.png) and the increments' chart (docs/chart_increments.png),
# from the real program under Xvfb against the sample site, over ten days of
# seeded history. Usage: docs/make_insight_screenshots.sh [OUTDIR] [DOCSDIR]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

out=${1:-$VEXMOOR_ROOT/docs}
docs=${2:-$VEXMOOR_ROOT/docs}
mkdir -p "$out" "$docs"
ensure_packages imagemagick xcompmgr hsetroot x11-utils sqlite3
configure_tree "$VEXMOOR_ROOT/build"
build_targets "$VEXMOOR_ROOT/build" vexmoor vexmoor-sample-site

source "$VEXMOOR_ROOT/docs/screenshot_lib.sh"
start_sample_site
export VEXMOOR_API_HOST=$host VEXMOOR_PAGE_HOST=$host VEXMOOR_WEB_API=http://$host

# One run records the site's figures; ten days of samples every ten minutes
# go before them, rising to those figures a little faster of late and faster
# at some hours than at others, never falling.
"$work/vexmoor" --print-table >/dev/null
now=$(date +%s)
sqlite3 "$work/vexmoor-history.sqlite3" <<SQL
WITH RECURSIVE step(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM step WHERE n < 1440)
INSERT INTO sample (video, time, last_seen, plays, danmaku, comments, favourites, coins, likes,
                    shares)
SELECT s.video, $now - n * 600, $now - n * 600,
       CAST(s.plays * (1 - 0.45 * pow(n / 1440.0, 0.9)
                       - 0.02 * (sin(2 * pi() * n / 144.0 + s.video) - sin(s.video)) / (2 * pi()))
            AS INTEGER),
       CAST(s.danmaku * (1 - 0.25 * n / 1440.0) AS INTEGER),
       CAST(s.comments * (1 - 0.2 * n / 1440.0) AS INTEGER),
       CAST(s.favourites * (1 - 0.3 * n / 1440.0) AS INTEGER),
       CAST(s.coins * (1 - 0.3 * n / 1440.0) AS INTEGER),
       CAST(s.likes * (1 - 0.35 * n / 1440.0) AS INTEGER),
       CAST(s.shares * (1 - 0.5 * n / 1440.0) AS INTEGER)
FROM step, recent AS s WHERE s.time >= $now - 60;
UPDATE name SET time = $now - 864000;
SQL

start_desktop 1200x760

"$work/vexmoor" >/dev/null 2>&1 &
pids+=($!)
win=$(xdotool search --sync --onlyvisible --name '^Vexmoor$' | head -n 1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the window
mainX=$X mainY=$Y
shot() { /usr/bin/import -window root -crop "$1" +repage "$out/$2"; echo "wrote $out/$2"; }

# The plays' tooltip of the second row (rows ~24 px high below a 30 px header).
xdotool windowfocus --sync "$win" || true
xdotool mousemove $((mainX + 30 + 120 + 100 + 40)) $((mainY + 130 + 30 + 24 + 12))
sleep 0.5
xdotool mousemove_relative 2 1
sleep 2
shot 900x640+$((mainX - 30))+$((mainY - 30)) insight-tooltip.png

# Rows 1, 2 and 4 with Ctrl-clicks, then "历史图表…" from row 4's menu.
row() { echo $((mainY + 130 + 30 + 24 * ($1 - 1) + 12)); }
xdotool mousemove $((mainX + 80)) "$(row 1)" click 1
xdotool keydown ctrl
xdotool mousemove $((mainX + 80)) "$(row 2)" click 1
xdotool mousemove $((mainX + 80)) "$(row 4)" click 1
xdotool keyup ctrl
xdotool mousemove $((mainX + 80)) "$(row 4)" click 3
sleep 1
xdotool key Down Down Return
chart=$(xdotool search --sync --onlyvisible --name '历史图表' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$chart")"
chartX=$X chartY=$Y chartW=$WIDTH chartH=$HEIGHT
xdotool mousemove $((chartX + chartW * 2 / 3)) $((chartY + chartH / 2))
sleep 1
/usr/bin/import -window "$chart" "$out/insight-several.png"
echo "wrote $out/insight-several.png"
[ "$out" = "$docs" ] || cp "$out/insight-several.png" "$docs/chart_several.png"

# "增量" and "7天": the days' increments as bars. The buttons' places, in
# the row of buttons along the window's top, as the chart lays them out.
click_button() { xdotool mousemove $((chartX + $1)) $((chartY + $2)) click 1; sleep 1; }
click_button "${INCREMENTS_X:-221}" "${BUTTONS_Y:-23}"
click_button "${RANGE7_X:-597}" "${BUTTONS_Y:-23}"
xdotool mousemove $((chartX + chartW * 2 / 3)) $((chartY + chartH / 2))
sleep 1
/usr/bin/import -window "$chart" "$out/insight-increments.png"
echo "wrote $out/insight-increments.png"
[ "$out" = "$docs" ] || cp "$out/insight-increments.png" "$docs/chart_increments.png"
