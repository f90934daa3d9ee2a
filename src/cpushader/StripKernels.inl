// The strip interpreter and the arithmetic of every operation. Included once per instruction set, inside a
// namespace of its own, with STRIP_RUNNER naming the function. Every rule here is plain float32 IEEE arithmetic
// in the order written (the build forbids contraction into fused multiply-adds), so every instruction set gives
// the same bits. The including file brings <bit>, <cmath>, <cstdint> and <cstring>.

namespace {

constexpr int S = kShaderStrip;

// Everything below stays inside this file's anonymous namespace and uses builtins, not the standard library's
// inline functions: those would be instantiated once per instruction set and merged by the linker, so that one
// set's code could run on a processor without it.
inline float Bits(std::uint32_t bits) {
    return __builtin_bit_cast(float, bits);
}
inline std::uint32_t BitsOf(float value) {
    return __builtin_bit_cast(std::uint32_t, value);
}

// Maximum and minimum as the fragment-program machine defines them: the second operand wins ties and NaN.
inline float Max2(float p, float q) {
    return p > q ? p : q;
}
inline float Min2(float p, float q) {
    return p < q ? p : q;
}
inline float Saturate(float p) {
    return Min2(Max2(p, 0.0f), 1.0f);
}

// Floor without a library call, exact for every float: values of 2^23 and above are integral already, and NaN
// and the infinities come back as they are; -0 stays -0.
inline float Floor(float p) {
    const bool small = __builtin_fabsf(p) < 8388608.0f;
    const float safe = small ? p : 0.0f;
    const float truncated = static_cast<float>(static_cast<std::int32_t>(safe));
    const float floored = truncated > safe ? truncated - 1.0f : truncated;
    return small && p != 0.0f ? floored : p;
}

// The Newton-refined reciprocal and reciprocal square root, with the estimate taken exact so that results do
// not depend on the processor's maker. Zero and infinity give NaN, as the refinement does.
inline float Reciprocal(float v) {
    const float r0 = 1.0f / v;
    return (r0 + r0) - ((v * r0) * r0);
}
inline float ReciprocalSqrt(float v) {
    const float r0 = 1.0f / __builtin_sqrtf(v);
    return ((v * r0) * r0 - 3.0f) * (r0 * -0.5f);
}

// log2 by the series of 2 artanh((m - 1)/(m + 1)) with a rational correction; exact at powers of two.
inline float Log2(float v) {
    v = Max2(v, Bits(0x00800000));  // zero, negative, NaN and subnormal inputs become the smallest normal
    const std::uint32_t bits = BitsOf(v);
    const float exponent = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
    const float m = Bits((bits & 0x807FFFFFu) | 0x3F800000u);
    float z = (m - 1.0f) * (1.0f / (m + 1.0f));
    z = z + z;
    const float s = z * z;
    const float p = (Bits(0xBF4A21EF) * s + Bits(0x418317E4)) * s + Bits(0xC2804831);
    const float q = (Bits(0xC20EB06A) * s + Bits(0x439C0C01)) * s + Bits(0xC4406C49);
    const float log2e = Bits(0x3FB8AA3B);
    const float t = (((s * p) * (1.0f / q)) * z) * log2e;
    return t + (z * log2e + exponent);
}

// v to the power e as 2^(e log2 v): 0 for v <= 0 and NaN, never infinity. In two steps, each run over a whole
// strip before the next: the logarithm and the exponential are each a long chain of dependent operations with a
// division in it, and two shorter chains let the processor work on more pixels at once.
inline float PowerExponent(float v, float e) {
    float y = Log2(v) * e;
    y = Min2(y, Bits(0x42FEFFFF));
    return Max2(y, Bits(0xC2FEFFFF));
}
inline float PowerOfTwo(float y, float v) {
    const bool positive = 0.0f < v;
    const float h = y + 0.5f;
    const std::int32_t n = static_cast<std::int32_t>(h) - static_cast<std::int32_t>(h <= 0.0f);
    const float g = y - static_cast<float>(n);
    const float s = g * g;
    const float p2 = (Bits(0x3CBD2E43) * s + Bits(0x41A19DD5)) * s + Bits(0x44BD3D05);
    const float q2 = Bits(0x43692F28) * s + Bits(0x458881B1);
    const float u = g * p2;
    const float f = 1.0f + (u * (1.0f / (q2 - u))) * 2.0f;
    // 2^n from the exponent field (0 for n = -127), and 0 for a base that is not positive.
    const std::uint32_t keep = 0u - static_cast<std::uint32_t>(positive);
    const float scale = Bits((static_cast<std::uint32_t>(n + 127) << 23) & keep);
    return f * scale;
}

// The four channels of a texel side by side, and the interpolation of a table's fetches on each of them.
typedef float Quad __attribute__((vector_size(16)));
inline Quad LoadQuad(const float* texel) {
    Quad quad;
    __builtin_memcpy(&quad, texel, sizeof quad);
    return quad;
}
inline Quad LerpQuad(Quad t0, Quad t1, float f) {
    return (t1 - t0) * f + t0;
}

// The first `count` channels of a texel into their planes at pixel i. `kCount` fixes the count where it is 3 or
// 4 (0 leaves it to `count`), so that the channels go from the register straight to their planes instead of
// through memory lane by lane.
template <int kCount>
inline void StoreTexel(float* const* d, int i, Quad texel, int count) {
    if constexpr (kCount > 0) {
        for (int k = 0; k < kCount; ++k) d[k][i] = texel[k];
    } else {
        for (int k = 0; k < count; ++k) d[k][i] = texel[k];
    }
}

// Runs `taps` (a template lambda over the fixed channel count) with the count of the fetch.
template <typename Taps>
inline void WithChannelCount(int count, const Taps& taps) {
    if (count == 4)
        taps.template operator()<4>();
    else if (count == 3)
        taps.template operator()<3>();
    else
        taps.template operator()<0>();
}

// Clamped positions of the linear fetches: p = c * N - 0.5 in [0, N - 1.01]; NaN fetches as 0.
inline void LinearPosition(float c, float size, float limit, std::int32_t& n, float& f) {
    float p = c * size - 0.5f;
    p = p > 0.0f ? p : 0.0f;
    p = p < limit ? p : limit;
    n = static_cast<std::int32_t>(p);
    f = p - static_cast<float>(n);
}

inline std::int32_t NearestIndex(float c, float limit) {
    float p = c > 0.0f ? c : 0.0f;
    p = p < limit ? p : limit;
    return static_cast<std::int32_t>(p);
}

struct Planes {
    float* base;
    float* operator()(ShaderPlane plane) const { return base + static_cast<std::ptrdiff_t>(plane) * S; }
};

void Fetch(const CKvShaderInstruction& in, const Planes& P, const CKvCpuTextureUnit& unit) {
    const auto& a = in.src[0];
    switch (in.op) {
        case EShaderOp::Tex:
        case EShaderOp::Tex1: {
            // Texel offsets first (a vector loop), then the loads by offset, one channel plane at a time.
            const float* x = P(a[0]);
            const float* y = P(a[1]);
            alignas(64) std::int32_t offsets[S];
            const auto channels = static_cast<std::int32_t>(unit.channels);
            const auto stride = static_cast<std::int32_t>(unit.rowStride);
            for (int i = 0; i < S; ++i)
                offsets[i] = NearestIndex(x[i], unit.nearestX) * channels + NearestIndex(y[i], unit.nearestY) * stride;
            // Most taps of a picture are a run of neighbouring texels of one row: read those as a block.
            std::uint32_t mismatch = 0;  // unsigned: the comparison may wrap past the last texel harmlessly
            const std::int32_t start = offsets[0];
            for (int i = 0; i < S; ++i)
                mismatch |= static_cast<std::uint32_t>(offsets[i]) ^
                            (static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(i * channels));
            if (mismatch == 0 && channels == 4 && in.count == 4) {
                // A whole run of RGBA texels: split it into the four planes in one pass.
                const float* __restrict first = unit.base + start;
                float* __restrict d0 = P(in.d[0]);
                float* __restrict d1 = P(in.d[1]);
                float* __restrict d2 = P(in.d[2]);
                float* __restrict d3 = P(in.d[3]);
                for (int i = 0; i < S; ++i) {
                    d0[i] = first[4 * i];
                    d1[i] = first[4 * i + 1];
                    d2[i] = first[4 * i + 2];
                    d3[i] = first[4 * i + 3];
                }
                break;
            }
            for (int k = 0; k < in.count; ++k) {
                float* __restrict d = P(in.d[k]);
                const float* texels = unit.base + k;
                if (mismatch != 0) {
                    for (int i = 0; i < S; ++i) d[i] = texels[offsets[i]];
                } else if (channels == 4) {
                    const float* first = texels + start;
                    for (int i = 0; i < S; ++i) d[i] = first[4 * i];
                } else {
                    std::memcpy(d, texels + start, sizeof(float) * S);
                }
            }
            break;
        }
        case EShaderOp::Tex1D: {
            const float* x = P(a[0]);
            float* d[4] = {P(in.d[0]), P(in.d[1]), P(in.d[2]), P(in.d[3])};
            WithChannelCount(in.count, [&]<int kCount>() {
                for (int i = 0; i < S; ++i) {
                    std::int32_t n;
                    float f;
                    LinearPosition(x[i], unit.widthF, unit.linearX, n, f);
                    const float* t0 = unit.base + n * std::ptrdiff_t{4};
                    StoreTexel<kCount>(d, i, LerpQuad(LoadQuad(t0), LoadQuad(t0 + 4), f), in.count);
                }
            });
            break;
        }
        case EShaderOp::Tex2DX: {
            const float* x = P(a[0]);
            const float* y = P(a[1]);
            float* d[4] = {P(in.d[0]), P(in.d[1]), P(in.d[2]), P(in.d[3])};
            const float lastRow = static_cast<float>(unit.height - 1);
            WithChannelCount(in.count, [&]<int kCount>() {
                for (int i = 0; i < S; ++i) {
                    std::int32_t n;
                    float f;
                    LinearPosition(x[i], unit.widthF, unit.linearX, n, f);
                    // The row by truncation, kept inside the table (NaN reads row 0).
                    float r = y[i] * unit.heightF;
                    r = r > 0.0f ? r : 0.0f;
                    r = r < lastRow ? r : lastRow;
                    const float* t0 =
                        unit.base + static_cast<std::int32_t>(r) * unit.RowPitch2D() + n * std::ptrdiff_t{4};
                    StoreTexel<kCount>(d, i, LerpQuad(LoadQuad(t0), LoadQuad(t0 + 4), f), in.count);
                }
            });
            break;
        }
        case EShaderOp::Tex3D: {
            const float* c[3] = {P(a[0]), P(a[1]), P(a[2])};
            float* d[4] = {P(in.d[0]), P(in.d[1]), P(in.d[2]), P(in.d[3])};
            const float area = unit.widthF * unit.heightF;
            const std::ptrdiff_t row = unit.rowStride;
            const std::ptrdiff_t slice = unit.sliceStride;
            // The cells and fractions first, in a loop that vectorises; then the taps, pixel by pixel.
            alignas(64) std::int32_t cells[S];
            alignas(64) float fxs[S], fys[S], fzs[S];
            for (int i = 0; i < S; ++i) {
                std::int32_t nx, ny, nz;
                LinearPosition(c[0][i], unit.widthF, unit.linearX, nx, fxs[i]);
                LinearPosition(c[1][i], unit.heightF, unit.linearY, ny, fys[i]);
                LinearPosition(c[2][i], unit.depthF, unit.linearZ, nz, fzs[i]);
                cells[i] = static_cast<std::int32_t>(
                    static_cast<float>(nx) +
                    static_cast<float>(static_cast<std::int32_t>(static_cast<float>(ny) * unit.widthF +
                                                                 static_cast<float>(nz) * area)));
            }
            // The taps pixel by pixel, the four channels of a texel side by side in one register: the same
            // arithmetic on each channel as one channel at a time, with a quarter of the loads.
            WithChannelCount(in.count, [&]<int kCount>() {
                for (int i = 0; i < S; ++i) {
                    const float* o = unit.base + cells[i] * std::ptrdiff_t{4};
                    const Quad a00 = LerpQuad(LoadQuad(o), LoadQuad(o + 4), fxs[i]);
                    const Quad a01 = LerpQuad(LoadQuad(o + slice), LoadQuad(o + slice + 4), fxs[i]);
                    const Quad a10 = LerpQuad(LoadQuad(o + row), LoadQuad(o + row + 4), fxs[i]);
                    const Quad a11 = LerpQuad(LoadQuad(o + row + slice), LoadQuad(o + row + slice + 4), fxs[i]);
                    const Quad b0 = LerpQuad(a00, a10, fys[i]);
                    const Quad b1 = LerpQuad(a01, a11, fys[i]);
                    StoreTexel<kCount>(d, i, LerpQuad(b0, b1, fzs[i]), in.count);
                }
            });
            break;
        }
        default:
            break;
    }
}

// A source of an operation: a plane, or one value for every pixel (a uniform that is constant for the pass),
// which spares the loads and keeps the strip's planes in the first-level cache.
struct PlaneSource {
    const float* p;
    float operator[](int i) const { return p[i]; }
};
struct ValueSource {
    float v;
    float operator[](int) const { return v; }
};

// The planes of a strip and which of them hold one value.
struct Context {
    Planes P;
    const CKvStripProgram& program;

    [[nodiscard]] bool IsValue(ShaderPlane plane) const {
        return plane < static_cast<ShaderPlane>(program.uniformCount) && plane != program.pixelX &&
               plane != program.pixelY;
    }
};

// Calls `f` with the source as a plane or as a value.
template <class F>
inline void With(const Context& C, ShaderPlane plane, F f) {
    if (C.IsValue(plane))
        f(ValueSource{C.program.uniformValues[static_cast<std::size_t>(plane)]});
    else
        f(PlaneSource{C.P(plane)});
}

template <class F>
inline void PerComponent1(const CKvShaderInstruction& in, const Context& C, F f) {
    for (int k = 0; k < in.count; ++k) {
        float* __restrict d = C.P(in.d[k]);
        With(C, in.src[0][k], [&](auto a) {
            for (int i = 0; i < S; ++i) d[i] = f(a[i]);
        });
    }
}

template <class F>
inline void PerComponent2(const CKvShaderInstruction& in, const Context& C, F f) {
    for (int k = 0; k < in.count; ++k) {
        float* __restrict d = C.P(in.d[k]);
        With(C, in.src[0][k], [&](auto a) {
            With(C, in.src[1][k], [&](auto b) {
                for (int i = 0; i < S; ++i) d[i] = f(a[i], b[i]);
            });
        });
    }
}

template <class F>
inline void PerComponent3(const CKvShaderInstruction& in, const Context& C, F f) {
    for (int k = 0; k < in.count; ++k) {
        float* __restrict d = C.P(in.d[k]);
        With(C, in.src[0][k], [&](auto a) {
            With(C, in.src[1][k], [&](auto b) {
                With(C, in.src[2][k], [&](auto c) {
                    for (int i = 0; i < S; ++i) d[i] = f(a[i], b[i], c[i]);
                });
            });
        });
    }
}

// One value per pixel into the first written plane, then copied to the others.
inline void Broadcast(const CKvShaderInstruction& in, const Planes& P) {
    const float* first = P(in.d[0]);
    for (int k = 1; k < in.count; ++k) std::memcpy(P(in.d[k]), first, sizeof(float) * S);
}

template <class F>
inline void Scalar1(const CKvShaderInstruction& in, const Planes& P, F f) {
    float* __restrict d = P(in.d[0]);
    const float* a = P(in.src[0][0]);
    for (int i = 0; i < S; ++i) d[i] = f(a[i]);
    Broadcast(in, P);
}

void Execute(const CKvShaderInstruction& in, const Context& C, const CKvCpuTextureUnit* const* units) {
    const Planes& P = C.P;
    const auto& a = in.src[0];
    const auto& b = in.src[1];
    switch (in.op) {
        case EShaderOp::Mov:
            PerComponent1(in, C, [](float p) { return p; });
            break;
        case EShaderOp::Abs:
            PerComponent1(in, C, [](float p) { return Bits(BitsOf(p) & 0x7FFFFFFFu); });
            break;
        case EShaderOp::Sat:
            PerComponent1(in, C, [](float p) { return Saturate(p); });
            break;
        case EShaderOp::Neg:
            PerComponent1(in, C, [](float p) { return Bits(BitsOf(p) ^ 0x80000000u); });
            break;
        case EShaderOp::Flr:
            PerComponent1(in, C, [](float p) { return Floor(p); });
            break;
        case EShaderOp::Frc:
            PerComponent1(in, C, [](float p) { return p - Floor(p); });
            break;
        case EShaderOp::Sqrt:
            PerComponent1(in, C, [](float p) { return __builtin_sqrtf(p); });
            break;
        case EShaderOp::Add:
            PerComponent2(in, C, [](float p, float q) { return p + q; });
            break;
        case EShaderOp::Sub:
            PerComponent2(in, C, [](float p, float q) { return p - q; });
            break;
        case EShaderOp::Mul:
            PerComponent2(in, C, [](float p, float q) { return p * q; });
            break;
        case EShaderOp::Max:
            PerComponent2(in, C, [](float p, float q) { return Max2(p, q); });
            break;
        case EShaderOp::Min:
            PerComponent2(in, C, [](float p, float q) { return Min2(p, q); });
            break;
        case EShaderOp::SetGe:
            PerComponent2(in, C, [](float p, float q) { return p < q ? 0.0f : 1.0f; });
            break;
        case EShaderOp::SetLt:
            PerComponent2(in, C, [](float p, float q) { return p < q ? 1.0f : 0.0f; });
            break;
        case EShaderOp::Mad:
            PerComponent3(in, C, [](float p, float q, float r) { return p * q + r; });
            break;
        case EShaderOp::Lrp:
            PerComponent3(in, C, [](float p, float q, float r) {
                const float t = 1.0f - p;
                const float u = p * q;
                const float v = t * r;
                return u + v;
            });
            break;
        case EShaderOp::Cmp:
            PerComponent3(in, C, [](float p, float q, float r) { return 0.0f <= p ? r : q; });
            break;
        case EShaderOp::Dp3: {
            float* __restrict d = P(in.d[0]);
            const float *ax = P(a[0]), *ay = P(a[1]), *az = P(a[2]);
            if (C.IsValue(b[0]) && C.IsValue(b[1]) && C.IsValue(b[2])) {
                // A dot product with fixed weights (a luminance, a matrix row).
                const float bx = C.program.uniformValues[static_cast<std::size_t>(b[0])];
                const float by = C.program.uniformValues[static_cast<std::size_t>(b[1])];
                const float bz = C.program.uniformValues[static_cast<std::size_t>(b[2])];
                for (int i = 0; i < S; ++i) {
                    const float mx = ax[i] * bx, my = ay[i] * by, mz = az[i] * bz;
                    d[i] = (mx + my) + mz;
                }
            } else {
                const float *bx = P(b[0]), *by = P(b[1]), *bz = P(b[2]);
                for (int i = 0; i < S; ++i) {
                    const float mx = ax[i] * bx[i], my = ay[i] * by[i], mz = az[i] * bz[i];
                    d[i] = (mx + my) + mz;
                }
            }
            Broadcast(in, P);
            break;
        }
        case EShaderOp::Dp4: {
            float* __restrict d = P(in.d[0]);
            const float *ax = P(a[0]), *ay = P(a[1]), *az = P(a[2]), *aw = P(a[3]);
            const float *bx = P(b[0]), *by = P(b[1]), *bz = P(b[2]), *bw = P(b[3]);
            for (int i = 0; i < S; ++i) {
                const float mx = ax[i] * bx[i], my = ay[i] * by[i], mz = az[i] * bz[i], mw = aw[i] * bw[i];
                d[i] = (mx + my) + (mz + mw);
            }
            Broadcast(in, P);
            break;
        }
        case EShaderOp::Dph: {
            float* __restrict d = P(in.d[0]);
            const float *ax = P(a[0]), *ay = P(a[1]), *az = P(a[2]);
            const float *bx = P(b[0]), *by = P(b[1]), *bz = P(b[2]), *bw = P(b[3]);
            for (int i = 0; i < S; ++i) {
                const float mx = ax[i] * bx[i], my = ay[i] * by[i], mz = az[i] * bz[i];
                d[i] = (mx + my) + (mz + bw[i]);
            }
            Broadcast(in, P);
            break;
        }
        case EShaderOp::Xpd: {
            float* d[4] = {P(in.d[0]), P(in.d[1]), P(in.d[2]), P(in.d[3])};
            const float *ax = P(a[0]), *ay = P(a[1]), *az = P(a[2]);
            const float *bx = P(b[0]), *by = P(b[1]), *bz = P(b[2]);
            for (int i = 0; i < S; ++i) {
                const float x = ay[i] * bz[i] - az[i] * by[i];
                const float y = az[i] * bx[i] - ax[i] * bz[i];
                const float z = ax[i] * by[i] - ay[i] * bx[i];
                const float w = ax[i] * bx[i] - ax[i] * bx[i];
                d[0][i] = x;
                d[1][i] = y;
                d[2][i] = z;
                d[3][i] = w;
            }
            break;
        }
        case EShaderOp::Rcp:
            Scalar1(in, P, [](float p) { return Reciprocal(p); });
            break;
        case EShaderOp::Rsq:
            Scalar1(in, P, [](float p) { return ReciprocalSqrt(p); });
            break;
        case EShaderOp::Lg2:
            Scalar1(in, P, [](float p) { return Log2(p); });
            break;
        case EShaderOp::Pow: {
            float* __restrict d = P(in.d[0]);
            const float* v = P(a[0]);
            alignas(64) float exponents[S];
            With(C, b[0], [&](auto e) {
                for (int i = 0; i < S; ++i) exponents[i] = PowerExponent(v[i], e[i]);
            });
            for (int i = 0; i < S; ++i) d[i] = PowerOfTwo(exponents[i], v[i]);
            Broadcast(in, P);
            break;
        }
        default:
            Fetch(in, P, *units[in.unit]);
            break;
    }
}

}  // namespace

void STRIP_RUNNER(const CKvStripProgram& program, float* planes, const CKvCpuTextureUnit* const* units,
                  std::uint32_t column, std::uint32_t row, int count, float* out) {
    const Planes P{planes};
    if (program.pixelX >= 0) {
        float* x = P(program.pixelX);
        for (int i = 0; i < S; ++i) x[i] = static_cast<float>(column + static_cast<std::uint32_t>(i)) + 0.5f;
    }
    if (program.pixelY >= 0) {
        float* y = P(program.pixelY);
        const float centre = static_cast<float>(row) + 0.5f;
        for (int i = 0; i < S; ++i) y[i] = centre;
    }
    const Context C{P, program};
    for (const CKvShaderInstruction& instruction : program.code) Execute(instruction, C, units);
    // Four named planes rather than a loop over them, so that the interleave vectorises.
    const float* __restrict r0 = P(program.result[0]);
    const float* __restrict r1 = P(program.result[1]);
    const float* __restrict r2 = P(program.result[2]);
    const float* __restrict r3 = P(program.result[3]);
    float* __restrict o = out;
    for (int i = 0; i < count; ++i) {
        o[4 * i] = r0[i];
        o[4 * i + 1] = r1[i];
        o[4 * i + 2] = r2[i];
        o[4 * i + 3] = r3[i];
    }
}
