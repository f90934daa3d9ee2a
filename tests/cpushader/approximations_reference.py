#!/usr/bin/env python3
"""The machine's logarithm, power, reciprocal and reciprocal square root worked out with numpy alone, step by
step in float32 as the instruction set states them, for the arithmetic test to compare with bit for bit.

Argument: a file of little-endian float32 pairs (base, exponent). Prints, for each pair, four little-endian
float32 values on standard output: LG2 of the base, POW of the base to the exponent, RCP and RSQ of the base.
The processor's estimates are taken exact: the reciprocal correctly rounded, the reciprocal square root as the
reciprocal of the rounded square root.
"""
import sys

import numpy as np

F = np.float32


def bits(word):
    return np.array([word], dtype=np.uint32).view(F)[0]


def maximum(p, q):  # q wins ties and NaN
    return np.where(p > q, p, q).astype(F)


def minimum(p, q):
    return np.where(p < q, p, q).astype(F)


def log2(v):
    v = maximum(v, bits(0x00800000))
    word = v.view(np.uint32)
    exponent = ((word >> np.uint32(23)).astype(np.int32) - 127).astype(F)
    m = ((word & np.uint32(0x807FFFFF)) | np.uint32(0x3F800000)).view(F)
    z = (m - F(1)) * (F(1) / (m + F(1)))
    z = z + z
    s = z * z
    p = (bits(0xBF4A21EF) * s + bits(0x418317E4)) * s + bits(0xC2804831)
    q = (bits(0xC20EB06A) * s + bits(0x439C0C01)) * s + bits(0xC4406C49)
    log2e = bits(0x3FB8AA3B)
    t = (((s * p) * (F(1) / q)) * z) * log2e
    return t + (z * log2e + exponent)


def power(v, e):
    positive = F(0) < v
    y = log2(v) * e
    y = maximum(minimum(y, bits(0x42FEFFFF)), bits(0xC2FEFFFF))
    h = y + F(0.5)
    n = np.trunc(h).astype(np.int32) - (h <= 0).astype(np.int32)
    g = y - n.astype(F)
    s = g * g
    p2 = (bits(0x3CBD2E43) * s + bits(0x41A19DD5)) * s + bits(0x44BD3D05)
    q2 = bits(0x43692F28) * s + bits(0x458881B1)
    u = g * p2
    f = F(1) + (u * (F(1) / (q2 - u))) * F(2)
    scale = (((n + 127).astype(np.uint32) << np.uint32(23)) * positive.astype(np.uint32)).view(F)
    return f * scale


def reciprocal(v):
    r = F(1) / v
    return (r + r) - ((v * r) * r)


def reciprocal_sqrt(v):
    r = F(1) / np.sqrt(v)
    return ((v * r) * r - F(3)) * (r * F(-0.5))


def main():
    pairs = np.fromfile(sys.argv[1], dtype="<f4").reshape(-1, 2)
    base, exponent = pairs[:, 0], pairs[:, 1]
    with np.errstate(all="ignore"):
        out = np.stack([log2(base), power(base, exponent), reciprocal(base), reciprocal_sqrt(base)], axis=1)
    sys.stdout.buffer.write(out.astype("<f4").tobytes())


main()
