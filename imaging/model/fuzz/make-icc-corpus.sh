#!/bin/sh
# Writes the corpus of the ICC profile fuzz target: profiles made by Little
# CMS through Pillow.
set -e
cd "$(dirname "$0")"
mkdir -p corpus/iccprofile
/usr/bin/python3 - <<'PY'
from PIL import ImageCms

for name, profile in (('srgb.icc', ImageCms.createProfile('sRGB')), ('lab.icc', ImageCms.createProfile('LAB'))):
    open('corpus/iccprofile/' + name, 'wb').write(ImageCms.ImageCmsProfile(profile).tobytes())
PY
