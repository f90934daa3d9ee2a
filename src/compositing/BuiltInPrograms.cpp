#include "compositing/BuiltInPrograms.h"

#include <array>
#include <iterator>

namespace {

using B = CKvShaderBuilder;
using V = CKvShaderValue;

V T0(B& b) {
    return b.Texel(0, b.PixelCentre());
}
V T1(B& b) {
    return b.Texel(1, b.PixelCentre());
}
V One(B& b) {
    return b.Constant(1.0f);
}
V Zero(B& b) {
    return b.Constant(0.0f);
}
V OneMinus(B& b, const V& v) {
    return b.Sub(One(b), v);
}
/// 1 where a equals b, else 0.
V Equal(B& b, const V& a, const V& c) {
    return b.Mul(b.SetGe(a, c), b.SetGe(c, a));
}

// ---- Transitions ----

void Over(B& b) {
    const V phase = b.Parameter("phase");
    const V t0 = T0(b), t1 = T1(b);
    b.SetResult(b.Lrp(b.Mul(t1.w(), phase.x()), t1, t0));
}
void OverPremultiplied(B& b) {
    const V phase = b.Parameter("phase");
    const V t0 = T0(b), t1 = T1(b);
    const V p = b.Mul(t1, phase.x());
    b.SetResult(b.Mad(t0, OneMinus(b, p.w()), p));
}
void Fade(B& b) {
    const V phase = b.Parameter("phase");
    const V t0 = T0(b), t1 = T1(b);
    b.SetResult(b.Lrp(phase.x(), t1, t0));
}
void CopyAlpha(B& b) {
    const V t0 = T0(b), t1 = T1(b);
    b.SetResult(t1.With(3, t0.w()));
}

// ---- Interlace patterns: the parity of the integer column and row is the fraction of half of it ----

V ParityX(B& b) {
    return b.Frc(b.Mul(b.Flr(b.PixelCentre().x()), b.Constant(0.5f)));
}
V ParityY(B& b) {
    return b.Frc(b.Mul(b.Flr(b.PixelCentre().y()), b.Constant(0.5f)));
}
/// t0 where `test` is not below 0, else transparent black.
void Keep(B& b, const V& test) {
    b.SetResult(b.Cmp(test, Zero(b), T0(b)));
}
V Checker(B& b) {
    const V d = b.Sub(ParityX(b), ParityY(b));
    return b.Sub(b.Mul(d, d), b.Constant(0.125f));
}
void PatternOdd(B& b) {
    Keep(b, Checker(b));
}
void PatternEven(B& b) {
    Keep(b, b.Neg(Checker(b)));
}
void ScanlinesOdd(B& b) {
    Keep(b, b.Sub(ParityY(b), b.Constant(0.25f)));
}
void ScanlinesEven(B& b) {
    Keep(b, b.Sub(b.Constant(0.25f), ParityY(b)));
}
void ColumnsOdd(B& b) {
    Keep(b, b.Sub(b.Constant(0.25f), ParityX(b)));
}
void ColumnsEven(B& b) {
    Keep(b, b.Sub(ParityX(b), b.Constant(0.25f)));
}

// ---- Display effects ----

V Luma601(B& b, const V& c) {
    return b.Dp3(c, b.Constant(0.299f, 0.587f, 0.114f, 0.0f));
}
void Copy(B& b) {
    b.SetResult(T0(b));
}
void BlendBackground(B& b) {
    const V phase = b.Parameter("phase");
    b.SetResult(T0(b).With(3, phase.x()));
}
void DifferenceBackground(B& b) {
    const V half = b.Constant(0.5f);
    b.SetResult(b.Sub(half, b.Mul(half, Luma601(b, T0(b)))));
}
void DifferenceForeground(B& b) {
    b.SetResult(b.Mul(b.Constant(0.5f), Luma601(b, T0(b))));
}
void AnaglyphRed(B& b) {
    const V t = T0(b);
    b.SetResult(b.Vector(t.x(), Zero(b), Zero(b), t.w()));
}
void AnaglyphCyan(B& b) {
    const V t = T0(b);
    b.SetResult(b.Vector(Zero(b), t.y(), t.z(), t.w()));
}
/// Chroma at half horizontal resolution: the second and third channels of column u come from column u / 2, and
/// odd columns average it with the next.
void ColourMatrix422(B& b) {
    const V r = b.Parameter("RCoeffs"), g = b.Parameter("GCoeffs"), bl = b.Parameter("BCoeffs");
    const V p = b.PixelCentre();
    const V t = T0(b);
    // The chroma texel's centre: a filtered fetch off it would blend neighbouring pairs' chroma.
    const V half = b.Add(b.Flr(b.Mul(p.x(), b.Constant(0.5f))), b.Constant(0.5f));
    const V c1 = b.Texel(0, b.Vector(half, p.y(), Zero(b), Zero(b)));
    const V c2 = b.Texel(0, b.Vector(b.Add(half, One(b)), p.y(), Zero(b), Zero(b)));
    const V odd = b.Sub(b.Frc(b.Mul(b.Flr(p.x()), b.Constant(0.5f))), b.Constant(0.25f));
    const V mean = b.Mul(b.Add(c1, c2), b.Constant(0.5f));
    const V chroma = b.Cmp(odd, c1, mean);
    const V c = b.Vector(t.x(), chroma.y(), chroma.z(), t.w());
    b.SetResult(b.Vector(b.Dph(c, r), b.Dph(c, g), b.Dph(c, bl), t.w()));
}

/// 4:2:2 chroma repeated over each pair of columns, spread as the movie decoder spreads it into RGB (chroma sited
/// between the pair's two pixels): each pixel takes three quarters of its pair's chroma and a quarter of the nearer
/// neighbouring pair's, the pair before for an even column and the pair after for an odd one. Taps beyond the edge
/// repeat the edge pixel.
void ColourMatrixRepeatedChroma(B& b) {
    const V r = b.Parameter("RCoeffs"), g = b.Parameter("GCoeffs"), bl = b.Parameter("BCoeffs");
    const V p = b.PixelCentre();
    const V t = T0(b);
    const V odd = b.Sub(b.Frc(b.Mul(b.Flr(p.x()), b.Constant(0.5f))), b.Constant(0.25f));
    const V step = b.Cmp(odd, b.Constant(-1.0f), One(b));
    const V neighbour = b.Texel(0, b.Vector(b.Add(p.x(), step), p.y(), Zero(b), Zero(b)));
    const V chroma = b.Add(b.Mul(t, b.Constant(0.75f)), b.Mul(neighbour, b.Constant(0.25f)));
    const V c = b.Vector(t.x(), chroma.y(), chroma.z(), t.w());
    b.SetResult(b.Vector(b.Dph(c, r), b.Dph(c, g), b.Dph(c, bl), t.w()));
}

// ---- Channel views ----

struct Hsx {
    V mx, mn, chroma, hue;
};
Hsx HueOf(B& b, const V& t) {
    const V c = b.Sat(t);
    Hsx h;
    h.mx = b.Max(b.Max(c.x(), c.y()), c.z());
    h.mn = b.Min(b.Min(c.x(), c.y()), c.z());
    h.chroma = b.Max(b.Sub(h.mx, h.mn), b.Constant(1e-10f));
    const V differences = b.Vector(b.Sub(c.y(), c.z()), b.Sub(c.z(), c.x()), b.Sub(c.x(), c.y()), Zero(b));
    const V q = b.Mad(b.Mul(differences, b.Rcp(h.chroma)), b.Constant(1.0f / 6.0f),
                      b.Constant(0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 0.0f));
    const V f = b.Frc(q);
    // Green wins ties, then red.
    h.hue = b.Cmp(b.Neg(Equal(b, c.y(), h.mx)), f.y(), b.Cmp(b.Neg(Equal(b, c.x(), h.mx)), f.x(), f.z()));
    return h;
}
/// Black (mx 0) has no saturation: its quotients are 0 / 0 and the floored chroma over 0. Their divisors are
/// kept from 0 as well, since a driver may turn the choice into a product, which a NaN would spoil.
V UnlessBlack(B& b, const Hsx& h, const V& saturation) {
    return b.Cmp(b.Neg(h.mx), saturation, Zero(b));
}
V NonZero(B& b, const V& v) {
    return b.Max(v, b.Constant(1e-10f));
}
V Saturation(B& b, const Hsx& h) {
    const V sum = b.Add(h.mx, h.mn);
    const V light = b.Mul(h.chroma, b.Rcp(b.Sub(b.Constant(2.000001f), sum)));
    const V dark = b.Mul(h.chroma, b.Rcp(NonZero(b, sum)));
    // (mx + mn) / 2 > 0.5
    return UnlessBlack(b, h, b.Cmp(b.Sub(b.Constant(0.5f), b.Mul(sum, b.Constant(0.5f))), light, dark));
}
V HsvSaturation(B& b, const Hsx& h) {
    return UnlessBlack(b, h, OneMinus(b, b.Mul(h.mn, b.Rcp(NonZero(b, h.mx)))));
}
V LabF(B& b, const V& t, const V& weights) {
    const V v = b.Sat(b.Dp3(t, weights));
    const V cube = b.Pow(v, b.Constant(1.0f / 3.0f));
    const V line = b.Mad(v, b.Constant(7.787037f), b.Constant(0.137931f));
    return b.Cmp(b.Sub(b.Constant(0.008856f), v), cube, line);
}
V WeightsY(B& b) {
    return b.Constant(0.212671f, 0.71516f, 0.072169f, 0.0f);
}
V LabL(B& b, const V& t) {
    return b.Mad(LabF(b, t, WeightsY(b)), b.Constant(1.16f), b.Constant(-0.16f));
}
V LabA(B& b, const V& t) {
    const V fa = LabF(b, t, b.Constant(0.4339527553f, 0.3762194146f, 0.2039371373f, 0.0f));
    return b.Mad(b.Sub(fa, LabF(b, t, WeightsY(b))), b.Constant(0.58f), b.Constant(0.5f));
}
V LabB(B& b, const V& t) {
    const V fb = LabF(b, t, b.Constant(0.017757914f, 0.109476521f, 0.872765565f, 0.0f));
    return b.Mad(b.Sub(LabF(b, t, WeightsY(b)), fb), b.Constant(0.58f), b.Constant(0.5f));
}
V Luma(B& b, const V& t) {
    return b.Dp3(t, b.Constant(0.2989f, 0.5866f, 0.1144f, 0.0f));
}
// V of Y'UV: the blue weight is negative (0.5 - 0.419 - 0.081 = 0), so that grey has no chroma.
V ChromaU(B& b, const V& t) {
    return b.Dph(t, b.Constant(-0.169f, -0.331f, 0.5f, 0.5f));
}
V ChromaV(B& b, const V& t) {
    return b.Dph(t, b.Constant(0.5f, -0.419f, -0.081f, 0.5f));
}
V ChromaI(B& b, const V& t) {
    return b.Dph(t, b.Constant(0.5f, -0.22999f, -0.27001f, 0.5f));
}
V ChromaQ(B& b, const V& t) {
    return b.Dph(t, b.Constant(0.20212f, -0.5f, 0.29778f, 0.5f));
}

/// Flags the colour where the composite signal leaves its range: green past the legal limits, red past the
/// valid ones. Several limits crossed flag once.
V SignalCheck(B& b, const V& t, const V& u, const V& v, const std::array<float, 3>& legal,
              const std::array<float, 3>& valid) {
    const V y = Luma(b, t);
    const V a = b.Sqrt(b.Add(b.Mul(u, u), b.Mul(v, v)));
    const auto count = [&](const std::array<float, 3>& limits) {
        const V low = b.SetLt(b.Sub(y, a), b.Constant(limits[0]));
        const V high = b.SetLt(b.Constant(limits[1]), a);
        const V top = b.SetLt(b.Constant(limits[1 + 1]), b.Add(y, a));
        return b.Sat(b.Add(b.Add(low, high), top));
    };
    const V green = b.Constant(0.0f, 1.0f, 0.0f, 0.0f), red = b.Constant(1.0f, 0.0f, 0.0f, 0.0f);
    const V k1 = count(legal);
    V c = b.Mad(k1, b.Sub(green, t), t);
    const V k2 = count(valid);
    c = b.Mad(k2, b.Sub(red, c), c);
    return c.With(3, t.w());
}

template <int Index>
void ChannelView(B& b) {
    const V t = T0(b);
    const V z = Zero(b);
    V result;
    if constexpr (Index >= 1 && Index <= 3) {
        result = t.Component(Index - 1);
    } else if constexpr (Index >= 4 && Index <= 6) {
        result = b.Vector(Index == 4 ? t.x() : z, Index == 5 ? t.y() : z, Index == 6 ? t.z() : z, t.w());
    } else if constexpr (Index >= 7 && Index <= 9) {
        result = t.With(Index - 7, z);
    } else if constexpr (Index == 10) {
        result = t.w();
    } else if constexpr (Index == 11 || Index == 12) {
        const V red = b.Mad(b.Mul(t.x(), t.x()), b.Constant(0.25f), b.Constant(0.75f));
        const V p = b.Mul(t, b.Constant(1.0f, 0.5f, 0.5f, 1.0f)).With(0, red);
        result = Index == 11 ? b.Lrp(t.w(), p, t) : b.Lrp(t.w(), t, p);
    } else if constexpr (Index == 13 || Index == 16) {
        result = HueOf(b, t).hue;
    } else if constexpr (Index == 14) {
        result = HsvSaturation(b, HueOf(b, t));
    } else if constexpr (Index == 15) {
        result = HueOf(b, t).mx;
    } else if constexpr (Index == 17) {
        const Hsx h = HueOf(b, t);
        result = b.Mul(b.Add(h.mx, h.mn), b.Constant(0.5f));
    } else if constexpr (Index == 18) {
        result = Saturation(b, HueOf(b, t));
    } else if constexpr (Index == 19) {
        result = b.Dp3(t, b.Constant(0.412453f, 0.35758f, 0.180423f, 0.0f));
    } else if constexpr (Index == 20) {
        result = b.Dp3(t, WeightsY(b));
    } else if constexpr (Index == 21) {
        result = b.Dp3(t, b.Constant(0.019334f, 0.119193f, 0.950227f, 0.0f));
    } else if constexpr (Index == 22) {
        result = LabL(b, t);
    } else if constexpr (Index == 23) {
        result = LabA(b, t);
    } else if constexpr (Index == 24) {
        result = LabB(b, t);
    } else if constexpr (Index == 25 || Index == 29) {
        result = Luma(b, t);
    } else if constexpr (Index == 26) {
        result = ChromaU(b, t);
    } else if constexpr (Index == 27) {
        result = ChromaV(b, t);
    } else if constexpr (Index == 28) {
        const V u = b.Dp3(t, b.Constant(-0.169f, -0.331f, 0.5f, 0.0f));
        const V v = b.Dp3(t, b.Constant(0.5f, -0.419f, -0.081f, 0.0f));
        result = SignalCheck(b, t, u, v, {-0.215945409f, 1.079727045f, 1.079727045f},
                             {-0.431890818f, 1.295672454f, 1.295672454f});
    } else if constexpr (Index == 30) {
        result = ChromaI(b, t);
    } else if constexpr (Index == 31) {
        result = ChromaQ(b, t);
    } else if constexpr (Index == 32) {
        const V i = b.Dp3(t, b.Constant(0.5959f, -0.2741f, -0.3218f, 0.0f));
        const V q = b.Dp3(t, b.Constant(0.2113f, -0.5227f, 0.3113f, 0.0f));
        // The check orders its limits as (Y - a below, a above, Y + a above).
        result = SignalCheck(b, t, i, q, {-0.2972972876f, 0.54f, 1.0009766f}, {-0.513513494f, 0.6119f, 1.216216216f});
    } else if constexpr (Index == 33) {
        const Hsx h = HueOf(b, t);
        result = b.Vector(h.hue, HsvSaturation(b, h), h.mx, t.w());
    } else if constexpr (Index == 34) {
        const Hsx h = HueOf(b, t);
        result = b.Vector(h.hue, Saturation(b, h), b.Mul(b.Add(h.mx, h.mn), b.Constant(0.5f)), t.w());
    } else if constexpr (Index == 35) {
        result = b.Vector(b.Dp3(t, b.Constant(0.412453f, 0.35758f, 0.180423f, 0.0f)), b.Dp3(t, WeightsY(b)),
                          b.Dp3(t, b.Constant(0.019334f, 0.119193f, 0.950227f, 0.0f)), t.w());
    } else if constexpr (Index == 36) {
        result = b.Vector(LabL(b, t), LabA(b, t), LabB(b, t), t.w());
    } else if constexpr (Index == 37) {
        result = b.Vector(Luma(b, t), ChromaU(b, t), ChromaV(b, t), t.w());
    } else {
        result = b.Vector(Luma(b, t), ChromaI(b, t), ChromaQ(b, t), t.w());
    }
    b.SetResult(result);
}

template <int... Indices>
constexpr std::array<CpuEffectBuilder, sizeof...(Indices)> ChannelViewBuilders(std::integer_sequence<int, Indices...>) {
    return {&ChannelView<Indices + 1>...};
}
constexpr auto kChannelViews = ChannelViewBuilders(std::make_integer_sequence<int, 38>());

const CKvCpuEffect kPrograms[] = {
    {"*over", Over},
    {"*overp", OverPremultiplied},
    {"*fade", Fade},
    {"*copyalpha", CopyAlpha},
    {"*patternodd", PatternOdd},
    {"*patterneven", PatternEven},
    {"*scanlinesodd", ScanlinesOdd},
    {"*scanlineseven", ScanlinesEven},
    {"*columnsodd", ColumnsOdd},
    {"*columnseven", ColumnsEven},
    {"*blendbg", BlendBackground},
    {"*diffmapbg", DifferenceBackground},
    {"*diffmapfg", DifferenceForeground},
    {"*xform", Copy},
    {"*mainctx", Copy},
    {"copy", Copy},
    {"*anaglyphred", AnaglyphRed},
    {"*anaglyphcyan", AnaglyphCyan},
    {"*colorspace422", ColourMatrix422},
    {"*colorspacerepeated", ColourMatrixRepeatedChroma},
};

}  // namespace

const CKvCpuEffect* FindBuiltInProgram(const CKvString& name) {
    for (const CKvCpuEffect& effect : kPrograms)
        if (name.EqualsNoCase(effect.name)) return &effect;
    static const auto views = [] {
        std::array<CKvCpuEffect, 38> table{};
        static std::array<CKvString, 38> names;
        for (int i = 0; i < 38; ++i) {
            names[i] = CKvString("*channelview") + CKvString::FromInt(i + 1);
            table[i] = {names[i].GetText(), kChannelViews[i]};
        }
        return table;
    }();
    for (const CKvCpuEffect& effect : views)
        if (name.EqualsNoCase(effect.name)) return &effect;
    return nullptr;
}
