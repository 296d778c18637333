#!/usr/bin/env bash
# Draws the 32 x 32 class pictures (8-bit RGBA PNG) into this folder.
# Needs ImageMagick 6 and fonts-dejavu-core. Re-running gives the same bytes:
# metadata is stripped and no time chunks are written.
set -euo pipefail
cd "$(dirname "$0")"

IM=convert
command -v convert-im6.q16 >/dev/null 2>&1 && IM=convert-im6.q16

SYM=DejaVu-Sans        # has the symbol glyphs
BOLD=DejaVu-Sans-Bold

# icon NAME GROUND EDGE [draw arguments...]
# A rounded tile on a transparent canvas, a darker rim, then the motif.
icon() {
  local name=$1 ground=$2 edge=$3
  shift 3
  "$IM" -size 32x32 xc:none \
    -fill "$ground" -draw "roundrectangle 1,1 30,30 6,6" \
    \( -size 32x32 gradient:'#ffffff48-#00000030' \) -compose Atop -composite -compose Over \
    -fill none -stroke "$edge" -strokewidth 1.5 -draw "roundrectangle 1,1 30,30 6,6" \
    -stroke none "$@" \
    -strip -define png:exclude-chunks=date,time -define png:bit-depth=8 -define png:color-type=6 \
    "PNG32:$name.png"
}

# glyph FONT SIZE COLOUR TEXT [DX DY [STROKE]]: a centred glyph with a soft
# dark shadow; STROKE thickens thin glyphs.
glyph() {
  local font=$1 size=$2 colour=$3 text=$4 dx=${5:-0} dy=${6:-0} stroke=${7:-0}
  printf -- '-font\0%s\0-pointsize\0%s\0-gravity\0center\0-fill\0#00000066\0-annotate\0%+d%+d\0%s\0' \
    "$font" "$size" "$((dx + 1))" "$((dy + 1))" "$text"
  printf -- '-fill\0%s\0-stroke\0%s\0-strokewidth\0%s\0-annotate\0%+d%+d\0%s\0-stroke\0none\0-gravity\0NorthWest\0' \
    "$colour" "$colour" "$stroke" "$dx" "$dy" "$text"
}

g() { local -a a; mapfile -d '' a < <(glyph "$@"); icon_args+=("${a[@]}"); }

draw() {
  local name=$1 ground=$2 edge=$3
  shift 3
  icon_args=()
  "$@"
  icon "$name" "$ground" "$edge" "${icon_args[@]}"
}

# Motifs -------------------------------------------------------------------
alchemist() {
  icon_args+=(-fill '#e8f4ff' -stroke '#15332a' -strokewidth 0.8
    -draw "path 'M 13,5 L 19,5 L 19,7 L 18,7 L 18,13 L 25,24 Q 26,27 23,27 L 9,27 Q 6,27 7,24 L 14,13 L 14,7 L 13,7 Z'"
    -stroke none -fill '#9cff6a' -draw "path 'M 11.2,19 L 20.8,19 L 24,24.3 Q 24.6,25.6 23,25.6 L 9,25.6 Q 7.4,25.6 8,24.3 Z'"
    -fill '#ffffff' -draw "circle 14,23 14,22" -draw "circle 18,21.5 18,20.8")
}
archer() {
  icon_args+=(-fill none -stroke '#f3e2c0' -strokewidth 2 -draw "arc 6,5 26,27 100,260"
    -strokewidth 1 -draw "line 13,6 13,26"
    -stroke '#ffffff' -strokewidth 1.5 -draw "line 9,16 25,16"
    -stroke none -fill '#ffffff' -draw "polygon 27,16 22,12.5 22,19.5"
    -fill '#d04040' -draw "polygon 9,16 6,13 8,16 6,19")
}
bard() { g "$SYM" 23 '#fff4c8' '♫' 0 0 0.5; }
berserker() {
  icon_args+=(-stroke '#ffe0d0' -strokewidth 3 -draw "line 9,24 17,7" -draw "line 14,26 22,9" -draw "line 19,27 26,12"
    -stroke '#60101070' -strokewidth 1 -draw "line 10,25 18,8")
}
cleric() { g "$SYM" 24 '#ffffff' '✚'; }
druid() { g "$SYM" 25 '#e0ffd0' '☘'; }
engineer() { g "$SYM" 25 '#ffe8b0' '⚒' 0 0 0.3; }
guardian() {
  icon_args+=(-fill '#d8e0ea' -stroke '#3a4658' -strokewidth 1.2
    -draw "path 'M 16,5 L 26,9 L 25,18 Q 22,25 16,28 Q 10,25 7,18 L 6,9 Z'"
    -stroke none -fill '#3a6ea5' -draw "path 'M 16,8 L 23,11 L 22.3,18 Q 20,23 16,25 Z'")
}
hunter() {
  icon_args+=(-fill none -stroke '#fff0d8' -strokewidth 2 -draw "circle 16,16 16,7"
    -draw "line 16,3 16,10" -draw "line 16,22 16,29" -draw "line 3,16 10,16" -draw "line 22,16 29,16"
    -stroke none -fill '#ff5030' -draw "circle 16,16 16,14.5")
}
mage() { g "$SYM" 26 '#fff6a0' '★'; }
monk() { g "$SYM" 25 '#ffffff' '☯'; }
necromancer() { g "$SYM" 27 '#d8ffd8' '☠'; }
ninja() {
  icon_args+=(-fill '#dfe4ea' -stroke '#101418' -strokewidth 0.8
    -draw "polygon 16,3 18.5,13.5 29,16 18.5,18.5 16,29 13.5,18.5 3,16 13.5,13.5"
    -fill '#202830' -stroke none -draw "circle 16,16 16,13.8")
}
paladin() { g "$SYM" 24 '#fffbe8' '✠'; }
ranger() {
  icon_args+=(-fill '#c8f0b0' -stroke '#1c3a18' -strokewidth 0.8
    -draw "polygon 16,4 23,14 19.5,14 25,21 18,21 18,27 14,27 14,21 7,21 12.5,14 9,14"
    -stroke none -fill '#6b4a2a' -draw "rectangle 14.5,21.5 17.5,26.5")
}
rogue() {
  icon_args+=(-fill '#e4e8f0' -stroke '#101014' -strokewidth 0.7
    -draw "polygon 16,3 18.3,7 18.3,19 13.7,19 13.7,7"
    -stroke none -fill '#a8b0c0' -draw "rectangle 15.6,6 16.4,18.5"
    -fill '#d0a040' -stroke '#101014' -strokewidth 0.7 -draw "roundrectangle 9.5,19 22.5,21.5 1,1"
    -fill '#6a4a30' -draw "rectangle 14.5,21.5 17.5,26"
    -fill '#d0a040' -draw "circle 16,27.3 16,25.6")
}
shaman() { g "$SYM" 27 '#fff2a0' '⚡' 0 0 0.9; }
summoner() {
  icon_args+=(-fill none -stroke '#f0d8ff' -strokewidth 2 -draw "circle 16,16 16,4.5"
    -stroke none -fill '#f0d8ff' -draw "polygon 16,7 24,21 8,21"
    -fill '#7030a0' -draw "polygon 16,11 20.5,19 11.5,19"
    -fill '#ffe070' -draw "circle 16,16.3 16,14.3")
}
warrior() { g "$SYM" 26 '#f4f4f4' '⚔' 0 0 0.9; }
# The default picture: no class known. A tab glyph over a vertical gradient,
# with a finer rim, so it is the richest (and largest) file of the set.
default_icon() {
  "$IM" -size 32x32 radial-gradient:'#5a8ac4-#14223a' -alpha set \
    \( -size 32x32 xc:none -fill white -draw "roundrectangle 1,1 30,30 6,6" \) \
    -compose DstIn -composite -compose Over \
    -fill none -stroke '#0e1828' -strokewidth 1.5 -draw "roundrectangle 1,1 30,30 6,6" \
    -stroke '#ffffff40' -strokewidth 1 -draw "roundrectangle 3,3 28,28 4,4" \
    -stroke none -fill '#ffc107' -draw "roundrectangle 5,7 13,13 1.5,1.5" \
    -fill '#9fb8d8' -draw "roundrectangle 14,7 21,13 1.5,1.5" \
    -fill '#7890b0' -draw "roundrectangle 22,7 27,13 1.5,1.5" \
    -fill '#e8eef8' -stroke '#ffc107' -strokewidth 1 -draw "roundrectangle 5,12 27,26 2,2" \
    \( -size 32x32 gradient:'#ffffff30-#00000000' \) -compose Atop -composite -compose Over \
    -stroke none -fill '#c4d2e6' -draw "rectangle 7,15 12,16" -draw "rectangle 20,15 25,16" \
    -draw "rectangle 7,19 11,20" -draw "rectangle 21,19 25,20" -draw "rectangle 7,23 12,24" -draw "rectangle 20,23 25,24" \
    -fill '#ffffff' -draw "circle 9,9.5 9,8.5" -fill '#1c2c48' -draw "circle 17.5,10 17.5,9.2" -draw "circle 24.5,10 24.5,9.2" \
    -font "$BOLD" -pointsize 14 -gravity center -fill '#1c2c48' -annotate +0+3 '?' \
    -strip -define png:exclude-chunks=date,time -define png:bit-depth=8 -define png:color-type=6 \
    "PNG32:default.png"
}


draw alchemist   '#2f7d5b' '#163d2c' alchemist
draw archer      '#7a5a2e' '#3b2a12' archer
draw bard        '#b0406e' '#561d35' bard
draw berserker   '#a82020' '#4f0c0c' berserker
draw cleric      '#d8a92a' '#6b520e' cleric
draw druid       '#3f7a22' '#1d3a0e' druid
draw engineer    '#5a6470' '#272c32' engineer
draw guardian    '#8a9bb0' '#3a4658' guardian
draw hunter      '#8c4a1c' '#42210a' hunter
draw mage        '#3050c0' '#15245c' mage
draw monk        '#d07020' '#643408' monk
draw necromancer '#3a2a48' '#160e1e' necromancer
draw ninja       '#22262c' '#07090b' ninja
draw paladin     '#c8902a' '#5e420e' paladin
draw ranger      '#2c5c44' '#11281c' ranger
draw rogue       '#40404a' '#18181e' rogue
draw shaman      '#1f7a90' '#0c3842' shaman
draw summoner    '#7030a0' '#34124c' summoner
draw warrior     '#8a3a2a' '#40160e' warrior
default_icon
