"""All-pairs Hamming distances of 64-bit hashes with numpy, in row blocks.

The anchor of the duplicate grouping benchmark: every pair (i, j), i < j,
of non-zero hashes within MAX_DISTANCE bits, with the bits counted through
a byte table. Only the pair search is timed; the groups are then formed
from the pairs to print how many photos would be marked.

usage: hamming_pairs_anchor.py HASHES_U64 COUNT MAX_DISTANCE RUNS
Prints one "pairs_s SECONDS" a run, "pairs N" and "marked N".
Exits with 3 when numpy is missing.
"""

import sys
import time

try:
    import numpy as np
except ImportError:
    print("numpy missing")
    sys.exit(3)

BLOCK = 256  # rows a step: bounds the memory of one block of distances

BITS = np.array([bin(b).count("1") for b in range(256)], dtype=np.uint8)


def close_pairs(h, max_distance):
    n = h.shape[0]
    rows, cols = [], []
    for start in range(0, n, BLOCK):
        stop = min(start + BLOCK, n)
        x = h[start:stop, None] ^ h[None, start:]
        d = BITS[x.view(np.uint8)].reshape(x.shape + (8,)).sum(axis=2, dtype=np.uint16)
        keep = np.triu(d <= max_distance, k=1)
        keep &= (h[start:stop, None] != 0) & (h[None, start:] != 0)
        i, j = np.nonzero(keep)
        rows.append(i + start)
        cols.append(j + start)
    return np.concatenate(rows), np.concatenate(cols)


def marked(n, rows, cols):
    parent = list(range(n))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for i, j in zip(rows.tolist(), cols.tolist()):
        a, b = root(i), root(j)
        if a != b:
            parent[a] = b
    return n - len({root(i) for i in range(n)})


def main():
    path, count, max_distance, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    h = np.fromfile(path, dtype=np.uint64, count=count)
    for _ in range(runs):
        start = time.perf_counter()
        rows, cols = close_pairs(h, max_distance)
        print("pairs_s", time.perf_counter() - start)
    print("pairs", rows.size)
    print("marked", marked(count, rows, cols))


if __name__ == "__main__":
    main()
