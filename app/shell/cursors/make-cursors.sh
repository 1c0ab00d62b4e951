#!/bin/sh
# Draws the tool cursors (32 x 32, hot spot in the centre): a cross hair
# with a short label of the tool. Needs ImageMagick.
set -e
cd "$(dirname "$0")"
while read -r name label; do
  convert -size 32x32 xc:none \
    -stroke black -strokewidth 3 -draw "line 16,2 16,30" -draw "line 2,16 30,16" \
    -stroke white -strokewidth 1 -draw "line 16,2 16,30" -draw "line 2,16 30,16" \
    -stroke none -fill white -draw "rectangle 17,18 31,31" \
    -fill black -font DejaVu-Sans -pointsize 8 -annotate +18+28 "$label" \
    "PNG32:$(echo "$name" | tr 'A-Z' 'a-z').png"
done <<'LIST'
ZOOM Z
ZOOMPAN ZP
ZOOMFENSTER ZF
PAN P
VERSCHIEBEN V
RECHTECKAUSWAHL R
KREISAUSWAHL K
POLYGONAUSWAHL PO
LASSOAUSWAHL L
ZAUBERSTAB ZS
PIPETTE PI
STIFT ST
PINSEL PS
AUSWAHLPINSEL AP
KOPIERPINSEL KP
RADIERER RA
SPRAY SP
EIMER E
TEXT T
WEISSPUNKT W
SCHWARZPUNKT S
EFFEKTE FX
POLY PY
LIST
