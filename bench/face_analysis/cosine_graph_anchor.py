"""Cosine-similarity graph of face embeddings with numpy, in row blocks.

The anchor of the clustering benchmark: the links the clustering builds
(faces i and j linked when their cosine similarity is at least the
threshold), as symmetric neighbour lists. Only the graph work is timed;
rounding may move a pair that sits on the threshold.

usage: cosine_graph_anchor.py FEATURES_F32 COUNT DIM THRESHOLD RUNS
Prints "blas NAME", "threads N", one "graph_s SECONDS" a run and "links N".
Exits with 3 when numpy is missing.
"""

import os
import sys
import time

try:
    import numpy as np
except ImportError:
    print("numpy missing")
    sys.exit(3)

BLOCK = 1024  # rows a product: bounds the memory of one block of similarities


def neighbour_lists(x, threshold):
    norms = np.sqrt(np.einsum("ij,ij->i", x, x, dtype=np.float32))
    with np.errstate(divide="ignore", invalid="ignore"):
        unit = x / norms[:, None]  # zero norms give NaN rows, which never link
    n = x.shape[0]
    rows, cols = [], []
    for start in range(0, n, BLOCK):
        stop = min(start + BLOCK, n)
        # Later faces only, as the clustering's rows.
        sims = unit[start:stop] @ unit[start:].T
        keep = np.triu(sims >= np.float32(threshold), k=1)
        i, j = np.nonzero(keep)
        rows.append(i + start)
        cols.append(j + start)
    i = np.concatenate(rows)
    j = np.concatenate(cols)
    first = np.concatenate([i, j])
    second = np.concatenate([j, i])
    order = np.argsort(first, kind="stable")
    counts = np.bincount(first, minlength=n)
    return np.split(second[order], np.cumsum(counts)[:-1]), len(i)


def blas_name():
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if "blas" in os.path.basename(path):
                return path
    return "unknown"


def main():
    path, threshold = sys.argv[1], float(sys.argv[4])
    count, dim, runs = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[5])
    x = np.fromfile(path, dtype=np.float32).reshape(count, dim)
    print("blas", blas_name())
    print("threads", len(os.sched_getaffinity(0)))
    links = 0
    for _ in range(runs):
        start = time.perf_counter()
        lists, links = neighbour_lists(x, threshold)
        print("graph_s", time.perf_counter() - start)
        del lists
    print("links", links)


if __name__ == "__main__":
    main()
