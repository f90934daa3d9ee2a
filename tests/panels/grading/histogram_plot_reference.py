#!/usr/bin/env python3
"""The histogram window's plot of a float RGB picture, worked out with numpy alone, for the plot test to compare.

Arguments: picture (raw float32 RGB, rows from the top), width, height, plot width, plot height, user minimum,
user maximum (as values), cumulative (0 or 1), output file. Writes int32 words: rows, shift, zero row, one row,
user minimum row, user maximum row, the three channels' minimum rows, then their maximum rows, then 3 x rows bar
lengths (red rows first, then green, then blue).

Float samples are counted by their half-float codes; codes of infinity and not-a-number are not counted, and a
channel's extremes are those of the finite codes that occur.
"""
import math
import sys

import numpy as np


def main():
    path, width, height, plot_w, plot_h, user_min, user_max, cumulative, out = sys.argv[1:]
    width, height, plot_w, plot_h = map(int, (width, height, plot_w, plot_h))
    user_min, user_max, cumulative = float(user_min), float(user_max), cumulative == "1"
    rgb = np.fromfile(path, dtype=np.float32).reshape(height, width, 3)
    half = rgb.astype(np.float16)
    codes = half.view(np.uint16).astype(np.int64)
    codes[half == 0] = 0
    bins = np.stack([np.bincount(codes[:, :, c].ravel(), minlength=65536) for c in range(3)]).astype(np.int64)
    all_codes = np.arange(65536, dtype=np.uint16)
    finite = (all_codes & 0x7C00) != 0x7C00
    code_values = all_codes.view(np.float16).astype(np.float64)
    lows = [code_values[finite & (bins[c] != 0)].min() for c in range(3)]
    highs = [code_values[finite & (bins[c] != 0)].max() for c in range(3)]

    rows = plot_h - 40
    low = float(np.float32(min(0.0, *lows)))
    high = float(np.float32(max(1.0, *highs)))
    scale = min((rows - 1) / (high - low), (rows - 11) / (1 - low), (rows - 11) / high, rows - 21)
    z = math.floor(-low * scale)
    shift, zero = (10 - z, 10) if z < 10 else (0, z)
    one = math.floor(zero + scale)

    def row_of(value):
        return math.floor((float(np.float32(value)) - low) * scale)

    figures = [rows, shift, zero, one, row_of(user_min) + shift, row_of(user_max) + shift]
    figures += [row_of(v) + shift for v in lows] + [row_of(v) + shift for v in highs]

    bars = np.zeros((3, rows), dtype=np.int64)
    for j in np.flatnonzero(finite):
        row = math.floor((code_values[j] - low) * scale)
        if row < 0 or row >= rows:
            row = rows - 1
        if bars[0, row] == 0:
            bars[:, row] = 1
        bars[:, row] += bins[:, j]
    for k in range(rows):
        if bars[0, k] != 0:
            continue
        below = k
        while below > 0 and bars[0, below] == 0:
            below -= 1
        above = k
        while above + 1 < rows and bars[0, above] == 0:
            above += 1
        if bars[0, below] == 0 or bars[0, above] == 0:
            continue
        span = above - below
        bars[:, k] = ((above - k) * bars[:, below] + (k - below) * bars[:, above] + span // 2) // span

    limit = plot_w - 54
    if cumulative:
        sums = np.cumsum(bars, axis=1)
        for c in range(3):
            total = sums[c, -1]
            bars[c] = 0 if total == 0 else np.floor(sums[c] * (limit / total) + 0.5)
    else:
        every = math.log10(10 * width * height)
        for c in range(3):
            for k in range(rows):
                v = bars[c, k] - 1 if bars[c, k] != 0 else 0
                if v == 0:
                    bars[c, k] = 0
                    continue
                a = math.log10(10 * v)
                bars[c, k] = max(0, int((1 + (a - 1) / (every - 1) * (limit / every - 1)) * a))
    bars = np.minimum(bars, limit)
    np.concatenate([np.array(figures, dtype=np.int32), bars.ravel().astype(np.int32)]).tofile(out)


if __name__ == "__main__":
    main()
