#!/usr/bin/env python3
"""The three scopes of a float RGB picture, worked out with numpy alone, for the analysis test to compare with.

Arguments: picture (raw float32 RGB, rows from the top), width, height, waveform width, waveform height,
vectorscope size, red points up (0 or 1), output folder. Writes histogram.bin (3 x 65536 uint32 and six float32
extremes), waveform.bin (two uint32 rows, then the grid) and vectorscope.bin (the grid, then a uint32 mask of the
cells that are certain).

A pixel whose position lies within 0.003 cells of the border between two cells may fall into either: the angle
may be taken to a finite step of the turn (1/65536 of it moves a rim cell by 0.002). The cells around it are left
out of the comparison, two each way, where the glow carries a difference.
"""
import math
import sys

import numpy as np


def log_scale(cells, a_of):
    out = np.zeros_like(cells)
    m = int(cells.max())
    b = a_of(m)
    for index in np.flatnonzero(cells):
        a = a_of(int(cells.flat[index]))
        value = ((a - 1.0) / (b - 1.0) * (255.0 / b - 1.0) + 1.0) * a
        out.flat[index] = 0 if not value > 0 else min(255, int(value))
    return out


def main():
    path, width, height, wave_w, wave_h, scope_n, red_up, out = sys.argv[1:]
    width, height, wave_w, wave_h, scope_n = map(int, (width, height, wave_w, wave_h, scope_n))
    rgb = np.fromfile(path, dtype=np.float32).reshape(height, width, 3)
    # Float samples are counted by their half-float codes.
    half = rgb.astype(np.float16)
    codes = half.view(np.uint16).astype(np.int64)
    codes[half == 0] = 0
    values = half.astype(np.float64)

    # Histogram: counts per code, extremes over the codes that occur and are finite.
    bins = np.stack([np.bincount(codes[:, :, c].ravel(), minlength=65536) for c in range(3)]).astype(np.uint32)
    all_codes = np.arange(65536, dtype=np.uint16)
    finite = (all_codes & 0x7C00) != 0x7C00
    code_values = all_codes.view(np.float16).astype(np.float64)
    lows, highs = [], []
    for c in range(3):
        present = finite & (bins[c] != 0)
        lows.append(code_values[present].min())
        highs.append(code_values[present].max())
    with open(f"{out}/histogram.bin", "wb") as f:
        bins.tofile(f)
        np.array(lows + highs, dtype=np.float32).tofile(f)

    # Waveform: three bands of w / 3 columns over a range that the picture widens beyond 0 .. 1.
    band = wave_w // 3
    low, high = min(0.0, min(lows)), max(1.0, max(highs))
    scale = (wave_h - 1) / (high - low)
    scale = min(scale, (wave_h - 11) / (1 - low), (wave_h - 11) / high, wave_h - 21)
    zero = max(math.floor(-low * scale), 10)
    one = math.floor(scale + zero)
    columns = np.floor((band - 1) / (width - 1) * np.arange(width) + 0.5).astype(np.int64)
    grid = np.zeros((wave_h, wave_w), dtype=np.int64)
    position = np.clip(np.trunc(values * scale * 256 + zero * 256), 0, 256 * wave_h - 257).astype(np.int64)
    for c in range(3):
        rows, upper = position[:, :, c] >> 8, position[:, :, c] & 255
        cols = np.broadcast_to(columns + c * band, rows.shape)
        np.add.at(grid, (rows, cols), 255 - upper)
        np.add.at(grid, (rows + 1, cols), upper)
    grid = log_scale(grid, lambda v: math.log10((v // 64) * 10 + 1))
    with open(f"{out}/waveform.bin", "wb") as f:
        np.array([zero, one], dtype=np.uint32).tofile(f)
        grid.astype(np.uint32).tofile(f)

    # Vectorscope: hue and saturation of the clamped picture, a cell per pixel, a log scale and the glow.
    x = np.clip(values, 0.0, 1.0)
    r, g, b = x[:, :, 0], x[:, :, 1], x[:, :, 2]
    top, bottom = x.max(axis=2), x.min(axis=2)
    d = top - bottom
    total = top + bottom
    with np.errstate(divide="ignore", invalid="ignore"):
        saturation = np.where(total <= 1, d / total, d / (2 - total))
        saturation = np.where(d < 1e-10, 0.0, saturation)
        hue = np.where(r == top, (g - b) / (6 * d), np.where(g == top, (b - r) / (6 * d) + 1 / 3, (r - g) / (6 * d) + 2 / 3))
    hue = np.where(saturation == 0, 0.0, hue - np.floor(hue))
    angle = 2 * np.pi * hue + (np.pi / 2 if red_up == "1" else 0.0)
    half_n = scope_n / 2
    x_at = half_n + (half_n - 1) * saturation * np.cos(angle)
    y_at = half_n - (half_n - 1) * saturation * np.sin(angle)
    column = np.clip(np.rint(x_at), 0, scope_n - 1).astype(np.int64)
    row = np.clip(np.rint(y_at), 0, scope_n - 1).astype(np.int64)
    certain = np.ones((scope_n, scope_n), dtype=np.uint32)
    near = (np.abs(x_at - np.floor(x_at) - 0.5) < 0.003) | (np.abs(y_at - np.floor(y_at) - 0.5) < 0.003)
    for i, j in zip(row[near], column[near]):
        certain[max(0, i - 2) : i + 3, max(0, j - 2) : j + 3] = 0
    cells = np.zeros((scope_n, scope_n), dtype=np.int64)
    np.add.at(cells, (row, column), 1)
    cells = log_scale(cells, lambda v: math.log10(40 * v))
    for i in range(1, scope_n - 1):
        for j in range(1, scope_n - 1):
            edges = max(cells[i - 1, j], cells[i + 1, j], cells[i, j - 1], cells[i, j + 1]) // 4
            corners = max(cells[i - 1, j - 1], cells[i - 1, j + 1], cells[i + 1, j - 1], cells[i + 1, j + 1]) // 8
            cells[i, j] = max(cells[i, j], edges, corners)
    with open(f"{out}/vectorscope.bin", "wb") as f:
        cells.astype(np.uint32).tofile(f)
        certain.tofile(f)


if __name__ == "__main__":
    main()
