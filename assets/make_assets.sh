#!/usr/bin/env bash
# Draws the embedded images: the window background, the animated logo and the
# window icon. Run from anywhere; writes next to this script. Needs ImageMagick 6
# (the real /usr/bin/convert) and python3 for the Exif segment.
set -euo pipefail
export PATH=/usr/bin:/bin:$PATH
cd "$(dirname "$0")"
convert=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- background.jpg: 665 x 420 light-blue sky, lighter towards the bottom, white clouds.
"$convert" -size 665x420 gradient:'#6fb3e6-#e6f4ff' "$tmp/sky.png"
# The clouds are a blurred white-on-black mask used as the opacity of a white
# layer, so their soft edges fade to the sky without a grey rim.
"$convert" -size 665x420 xc:black -fill white \
  -draw 'ellipse 120,90 70,24 0,360' -draw 'ellipse 165,72 48,30 0,360' -draw 'ellipse 80,80 40,20 0,360' \
  -draw 'ellipse 470,60 90,22 0,360' -draw 'ellipse 520,44 50,26 0,360' -draw 'ellipse 430,48 36,18 0,360' \
  -draw 'ellipse 300,200 110,26 0,360' -draw 'ellipse 340,178 60,32 0,360' -draw 'ellipse 260,186 44,22 0,360' \
  -draw 'ellipse 580,260 70,20 0,360' -draw 'ellipse 610,244 40,22 0,360' \
  -draw 'ellipse 100,320 90,22 0,360' -draw 'ellipse 140,302 46,24 0,360' \
  -blur 0x9 "$tmp/mask.png"
"$convert" -size 665x420 xc:white "$tmp/mask.png" -alpha off -compose CopyOpacity -composite \
  "PNG32:$tmp/clouds.png"
"$convert" "$tmp/sky.png" "$tmp/clouds.png" -composite -strip \
  -interlace Plane -sampling-factor 2x2 -quality 55 "$tmp/background.jpg"
# Exif header: an APP1 segment (IFD0 with Orientation = 1) right after SOI.
python3 - "$tmp/background.jpg" background.jpg <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:2] == b'\xff\xd8'
tiff = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', 1) \
    + struct.pack('<HHII', 0x0112, 3, 1, 1) + struct.pack('<I', 0)
payload = b'Exif\x00\x00' + tiff
app1 = b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload
open(sys.argv[2], 'wb').write(data[:2] + app1 + data[2:])
PY

# --- The cartoon television, drawn at 94 x 82 (logo) or scaled (icon).
# tv FRAME: frame 0-7; eyes shut on frames 3 and 4, antennae sway.
tv() {
  local frame=$1 out=$2 bg=$3
  local sway=(0 3 6 3 0 -3 -6 -3)
  local dx=${sway[$frame]}
  local eyes
  if [ "$frame" = 3 ] || [ "$frame" = 4 ]; then
    eyes="line 34,46 42,46 line 52,46 60,46"
  else
    eyes="circle 38,46 38,50 circle 56,46 56,50"
  fi
  "$convert" -size 94x82 "xc:$bg" -stroke black -strokewidth 3 -fill none \
    -draw "line 38,22 $((24 + dx)),4" -draw "line 56,22 $((70 + dx)),4" \
    -fill black -draw "circle $((24 + dx)),4 $((24 + dx)),7" -draw "circle $((70 + dx)),4 $((70 + dx)),7" \
    -fill white -draw "roundrectangle 8,22 86,72 10,10" \
    -fill none -strokewidth 2 -draw "roundrectangle 16,30 78,64 8,8" \
    -fill black -strokewidth 1 -draw "$eyes" \
    -fill none -strokewidth 2 -draw "arc 38,48 56,60 20,160" \
    -fill black -stroke black -draw "rectangle 22,72 30,79" -draw "rectangle 64,72 72,79" \
    "$out"
}

# --- logo.gif: GIF89a, 8 frames, delays 2 2 4 2 4 4 2 2 (1/100 s), looping for ever;
# transparent around the television, so the sky shows.
delays=(2 2 4 2 4 4 2 2)
args=()
for f in 0 1 2 3 4 5 6 7; do
  tv "$f" "$tmp/tv$f.png" none
  args+=(-delay "${delays[$f]}" "$tmp/tv$f.png")
done
"$convert" -dispose background "${args[@]}" -loop 0 +dither -colors 8 -strip logo.gif

# --- vexmoor.ico: the television in black on transparency.
# 16/24/32/48 at 8 and 32 bpp, 16/32 at 4 bpp, 64 at 32 bpp. The icon writer
# picks the depth from the image: direct colour with alpha = 32 bpp, a palette
# of 17-256 colours = 8 bpp, of 3-16 colours = 4 bpp; the grey screen gradient
# gives the 8 bpp images enough colours.
"$convert" -size 94x82 xc:none -stroke black -strokewidth 4 -fill none \
  -draw 'line 38,22 22,4' -draw 'line 56,22 72,4' \
  -fill black -draw 'circle 22,4 22,8' -draw 'circle 72,4 72,8' \
  -draw 'roundrectangle 6,22 88,74 12,12' -stroke none \
  \( -size 62x36 gradient:'#9a9a9a-#3c3c3c' \) -geometry +16+30 -composite \
  -fill black -draw 'circle 36,44 36,49' -draw 'circle 58,44 58,49' \
  -stroke black -strokewidth 3 -fill none -draw 'arc 36,48 58,60 20,160' \
  -stroke none -fill black -draw 'rectangle 20,74 30,81' -draw 'rectangle 64,74 74,81' \
  -background none -gravity center -extent 94x94 "$tmp/icon.png"
ico=()
for s in 16 24 32 48; do
  "$convert" "$tmp/icon.png" -resize ${s}x${s} -alpha on "PNG32:$tmp/i${s}_32.png"
  "$convert" "$tmp/icon.png" -resize ${s}x${s} -background white -alpha remove -colors 200 -type Palette "PNG8:$tmp/i${s}_8.png"
done
for s in 16 32; do
  "$convert" "$tmp/icon.png" -resize ${s}x${s} -background white -alpha remove -colors 8 -type Palette "PNG8:$tmp/i${s}_4.png"
done
"$convert" "$tmp/icon.png" -resize 64x64 -alpha on "PNG32:$tmp/i64_32.png"
for s in 16 24 32 48; do ico+=("$tmp/i${s}_8.png" "$tmp/i${s}_32.png"); done
ico+=("$tmp/i16_4.png" "$tmp/i32_4.png" "$tmp/i64_32.png")
"$convert" "${ico[@]}" vexmoor.ico
ls -l background.jpg logo.gif vexmoor.ico
