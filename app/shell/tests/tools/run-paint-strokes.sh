#!/bin/sh
# Paints the fifteen methods with the real mouse and keys on the X display
# and checks the pixels against the numpy model of the dab rule.
#   run-paint-strokes.sh <paint_strokes> <work-folder>
set -eu
tool=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
"$tool" "$work"
/usr/bin/python3 "$here/paint-model.py" "$work"
