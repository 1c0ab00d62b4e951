#!/bin/sh
# The starting corpus of fuzz_cameraraw is made of the synthetic camera files the raw tests
# build from the documented layouts (no real camera file): every test keeps
# the small files it makes when VINDRAL_RAW_CORPUS names a folder. Run from
# this folder with the tests built in ../../../../build. Inputs the fuzzer
# found (finding-*) stay.
set -e
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
VINDRAL_RAW_CORPUS="$T" ../../../../build/bin/imaging_raw_tests >/dev/null
mkdir -p corpus/cameraraw
rm -f corpus/cameraraw/start-*
cd "$T"
# One of each content, files up to 40 KB.
md5sum * | sort | awk '{ if ($1 == p) print $2; p = $1 }' | xargs -r rm
find . -size +40k -delete
i=0
for f in $(ls -S -r); do
  i=$((i + 1))
  cp "$f" "$OLDPWD/corpus/cameraraw/start-$(printf %03d $i).raw"
done
