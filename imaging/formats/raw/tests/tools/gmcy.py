# The GMCY matrix of four-colour cameras, with numpy: each colour left out in
# turn, the other three rows of the response table inverted, the inverses'
# columns summed into the matrix, each row then divided by its sum.
# Prints the 3 x 4 matrix (rows red, green, blue), as CameraDevelopTest expects.
import numpy as np

T = np.array([[0.11, 0.86, 0.08], [0.50, 0.29, 0.51], [0.11, 0.92, 0.75], [0.81, 0.98, 0.08]])
M = np.zeros((3, 4))
for ignore in range(4):
    kept = [g for g in range(4) if g != ignore]
    inv = np.linalg.inv(T[kept, :])
    for j, g in enumerate(kept):
        M[:, g] += inv[:, j]
M /= M.sum(axis=1, keepdims=True)
for row in M:
    print(", ".join("%.9f" % v for v in row))
