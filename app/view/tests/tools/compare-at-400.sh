#!/bin/sh
# The view at 400 % on the X display against ImageMagick's crop and scale
# of the same opaque picture: no pixel may differ.
#   compare-at-400.sh <view_screenshots> <work-folder>
set -eu
tool=$1
work=$2
mkdir -p "$work"
cd "$work"
convert rose: -scale 200% rose.png
"$tool" rose.png . 400 400:40:8 >/dev/null
convert rose.png -crop 120x90+0+0 +repage -scale 400% ref-0.png
convert rose.png -crop 120x90+10+2 +repage -scale 400% ref-1.png
for pair in "view-400.png ref-0.png" "view-400:40:8.png ref-1.png"; do
  set -- $pair
  ae=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  echo "$1 against $2: AE $ae"
  [ "$ae" = 0 ] || exit 1
done
