# Bilinear interpolation of a colour filter mosaic, with numpy, for
# CameraDevelopTest: argv pattern (hex), colours, height, width. The mosaic
# cell (r, c) holds (r*7919 + c*104729 + r*c*31) mod 16384 in the colour the
# pattern gives it. For every pixel but the outermost rows and columns each
# other colour is the weighted mean of the 3 x 3 neighbours of that colour
# (weight 2 for the four beside it, 1 for the diagonals), integer division.
# Prints one line per pixel: its four samples.
import sys
import numpy as np

pattern = int(sys.argv[1], 16)
colours, height, width = (int(a) for a in sys.argv[2:5])

def fc(r, c):
    return (pattern >> ((((r % 8) * 2) + (c % 2)) * 2)) & 3

img = np.zeros((height, width, 4), dtype=np.int64)
for r in range(height):
    for c in range(width):
        img[r, c, fc(r, c)] = (r * 7919 + c * 104729 + r * c * 31) % 16384
out = img.copy()
for r in range(1, height - 1):
    for c in range(1, width - 1):
        sums = np.zeros(4, dtype=np.int64)
        weights = np.zeros(4, dtype=np.int64)
        for y in (-1, 0, 1):
            for x in (-1, 0, 1):
                if y == 0 and x == 0:
                    continue
                w = 2 if (y == 0 or x == 0) else 1
                col = fc(r + y, c + x)
                sums[col] += img[r + y, c + x, col] * w
                weights[col] += w
        for k in range(colours):
            if k != fc(r, c) and weights[k]:
                out[r, c, k] = sums[k] // weights[k]
for r in range(height):
    for c in range(width):
        print(" ".join(str(v) for v in out[r, c]))
