#include "cpushader/effects/BuiltInEffects.h"

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

V Constant3(B& b, float x, float y, float z) {
    return b.Constant(x, y, z, 0.0f);
}

/// One LUT stage of the colour space: three 1D curves of `unit`, a 3D table of `unit`, or a shaper of `unit`
/// followed by the 3D table of `unit + 1`.
V LutStage(B& b, const V& v, int unit, bool cube, bool shaper) {
    if (cube && !shaper) return b.Lookup3D(unit, v);
    const V curves =
        b.Vector(b.Lookup1D(unit, v.x()).x(), b.Lookup1D(unit, v.y()).y(), b.Lookup1D(unit, v.z()).z(), v.w());
    return cube ? b.Lookup3D(unit + 1, curves) : curves;
}

/// 10 to the power of red, green and blue.
V PowerOfTen(B& b, const V& v) {
    const V ten = b.Constant(10.0f);
    return b.Vector(b.Pow(ten, v.x()), b.Pow(ten, v.y()), b.Pow(ten, v.z()), v.w());
}

/// The input transfer curves to linear, by their index.
V ToLinear(B& b, V v, std::uint32_t mode) {
    const auto k = [&](double value) { return b.Constant(static_cast<float>(value)); };
    switch (mode) {
        case 0:
            return v;
        case 1:
            return PowerOfTen(b, b.Mad(v, k(3.41), k(-2.283333333333333)));
        case 2: {
            const V lin = b.Mad(v, k(0.20196704683223102), k(0.11414264595906015));
            const V log = b.Mad(PowerOfTen(b, b.Mad(v, k(4.0454776414541715), k(-1.581809267056543))),
                                k(0.19758246872708593), k(0.12307694519940461));
            return b.Sub(b.Cmp(b.Sub(v, k(0.131292)), lin, log), k(0.140659344));
        }
        case 3: {
            const V lin = b.Mad(v, k(1.0350064004795805), k(-0.04378604));
            const V log = PowerOfTen(b, b.Mad(v, k(4.0454776414541715), k(-1.5596813134533167)));
            return b.Mad(b.Cmp(b.Sub(v, k(0.1496582)), lin, log), k(0.18), k(-0.00937677));
        }
        case 4:
            return b.Mad(PowerOfTen(b, b.Mad(v, k(2.69097816644789), k(-1.6631777765388724))), k(0.9), k(-0.0338256));
        case 5:
            return b.Mad(PowerOfTen(b, b.Mad(v, k(3.41), k(-2.283333333333333))), k(1.0109156157307528),
                         k(-0.0109156157307529));
        case 6:
            return b.Mad(PowerOfTen(b, b.Mul(b.Sub(v, k(1.0)), k(2.0058823529411764))), k(2.2229302449168147),
                         k(-0.04874942991681485));
        case 7:
            return b.Mad(PowerOfTen(b, b.Mad(v, k(3.41), k(-2.2668866666666667))), k(1.0089187265738195),
                         k(-0.008918726573819558));
        default: {
            const V gamma = k(2.2);
            return b.Vector(b.Pow(v.x(), gamma), b.Pow(v.y(), gamma), b.Pow(v.z(), gamma), v.w());
        }
    }
}

/// (v - y) * saturation + y with y the luma of v.
V Saturate(B& b, const V& v, const V& luminance, const V& saturation) {
    const V y = b.Dp3(v, luminance);
    return b.Mad(b.Sub(v, y), saturation, y);
}

}  // namespace

void BuildColourSpace(B& b) {
    V lastScale, lastOffset, exposure, blackLevel, matrix[3], firstScale, firstOffset;
    if (b.Option(kColourSpaceLastLut)) {
        lastScale = b.Parameter("__scale3");
        lastOffset = b.Parameter("__offset3");
    }
    if (b.Option(kColourSpaceExposure)) {
        exposure = b.Parameter("Exposure");
        blackLevel = b.Parameter("BlackLevel");
    }
    if (b.Option(kColourSpaceMatrix)) {
        matrix[0] = b.Parameter("matrixR");
        matrix[1] = b.Parameter("matrixG");
        matrix[2] = b.Parameter("matrixB");
    }
    if (b.Option(kColourSpaceFirstLut)) {
        firstScale = b.Parameter("__scale6");
        firstOffset = b.Parameter("__offset6");
    }
    const V c = Centre(b);
    V v = c;
    if (b.Option(kColourSpaceFirstLut))
        v = LutStage(b, b.Mad(v, firstScale, firstOffset), 6, b.Option(kColourSpaceFirst3D),
                     b.Option(kColourSpaceFirstShaper));
    v = ToLinear(b, v, b.Mode());
    if (b.Option(kColourSpaceExposure)) v = b.Mad(v, exposure, blackLevel);
    if (b.Option(kColourSpaceMatrix))
        v = b.Vector(b.Dph(v, matrix[0]), b.Dph(v, matrix[1]), b.Dph(v, matrix[2]), v.w());
    if (b.Option(kColourSpaceLastLut))
        v = LutStage(b, b.Mad(v, lastScale, lastOffset), 3, b.Option(kColourSpaceLast3D),
                     b.Option(kColourSpaceLastShaper));
    b.SetResult(WithAlpha(b, v, c));
}

void BuildPrimary(B& b) {
    const bool threeRanges = b.Option(0);
    const bool oneRange = !threeRanges && b.Option(4);
    const V luminance = b.Parameter("luminance");
    const V c = Centre(b);
    if (!threeRanges && !oneRange) {
        b.SetResult(c);
        return;
    }
    const V saturation = b.Parameter("saturationLMH");
    V gain[3], offset[3], gamma[3], postSaturation;
    bool hasGamma[3] = {}, hasPost[3] = {};
    if (threeRanges) {
        gain[0] = b.Parameter("gainLow");
        gain[1] = b.Parameter("gainMid");
        gain[2] = b.Parameter("gainHigh");
        offset[0] = b.Parameter("offsetLow");
        offset[1] = b.Parameter("offsetMid");
        offset[2] = b.Parameter("offsetHigh");
        static const char* const kGammas[] = {"gammaLow", "gammaMid", "gammaHigh"};
        for (int i = 0; i < 3; ++i) {
            hasGamma[i] = b.Option(1 + i);
            if (hasGamma[i]) gamma[i] = b.Parameter(kGammas[i]);
            hasPost[i] = b.Option(7 + i);
        }
        if (hasPost[0] || hasPost[1] || hasPost[2]) postSaturation = b.Parameter("postSaturationLMH");
    } else {
        gain[0] = b.Parameter("gainLow");
        offset[0] = b.Parameter("offsetLow");
        hasGamma[0] = b.Option(5);
        if (hasGamma[0]) gamma[0] = b.Parameter("gammaLow");
        hasPost[0] = b.Option(6);
        if (hasPost[0]) postSaturation = b.Parameter("postSaturationLMH");
    }
    const V y = b.Dp3(c, luminance);
    const V chroma = b.Sub(c, y);
    const auto range = [&](int i) {
        V v = threeRanges ? b.Add(b.Mul(b.Mad(saturation.Component(i), chroma, y), gain[i]), offset[i])
                          : b.Mad(b.Mad(saturation.x(), chroma, y), gain[0], offset[0]);
        if (hasGamma[i]) v = SignedPow(b, v, gamma[i], v);
        if (hasPost[i]) {
            const V yv = b.Dp3(v, luminance);
            v = b.Mad(postSaturation.Component(i), b.Sub(v, yv), yv);
        }
        return v;
    };
    V out;
    if (threeRanges) {
        const V at = b.Vector(b.Mad(y, b.Constant(0.9990234375f), b.Constant(0.00048828125f)), b.Constant(0.0625f),
                              b.Constant(0.0f), b.Constant(0.0f));
        const V weights = b.LookupRow(2, at);
        out = b.Mul(weights.x(), range(0));
        out = b.Mad(weights.y(), range(1), out);
        out = b.Mad(weights.z(), range(2), out);
    } else {
        out = range(0);
    }
    b.SetResult(WithAlpha(b, out, c));
}

void BuildSimplePrimary(B& b) {
    const V pregain = b.Parameter("pregain");
    const V preoffset = b.Parameter("preoffset");
    const V postgain = b.Parameter("postgain");
    const V postoffset = b.Parameter("postoffset");
    const bool gamma = b.Option(0), pre = b.Option(1), post = b.Option(2);
    V luminance, presaturation, postsaturation, exponent;
    if (pre || post) luminance = b.Parameter("luminance");
    if (pre) presaturation = b.Parameter("presaturation");
    if (post) postsaturation = b.Parameter("postsaturation");
    if (gamma) exponent = b.Parameter("gamma");
    const V c = Centre(b);
    V v = pre ? Saturate(b, c, luminance, presaturation) : c;
    v = b.Mad(v, pregain, preoffset);
    if (gamma) v = SignedPow(b, v, exponent, v);
    v = b.Mad(v, postgain, postoffset);
    if (post) v = Saturate(b, v, luminance, postsaturation);
    b.SetResult(WithAlpha(b, v, c));
}

void BuildGainOffset(B& b) {
    const V gain = b.Parameter("gain");
    const V offset = b.Parameter("offset");
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, b.Mad(c, gain, offset), c));
}

void BuildStereoColourMatch(B& b) {
    const bool threeRanges = b.Option(0);
    V gain[3], offset[3];
    if (threeRanges) {
        gain[0] = b.Parameter("gainLow");
        gain[1] = b.Parameter("gainMid");
        gain[2] = b.Parameter("gainHigh");
        offset[0] = b.Parameter("offsetLow");
        offset[1] = b.Parameter("offsetMid");
        offset[2] = b.Parameter("offsetHigh");
    } else {
        gain[0] = b.Parameter("gainLow");
        offset[0] = b.Parameter("offsetLow");
    }
    const V t = Centre(b);
    const V c = b.Sat(t);
    const V one = b.Constant(1.0f);
    const V log10Of2 = b.Constant(0.30102999566398f);
    const auto logOf = [&](const V& x) { return b.Mul(b.Lg2(b.Add(x, one)), log10Of2); };
    const V l = logOf(b.Dp3(c, Constant3(b, 0.3811f, 0.5783f, 0.0402f)));
    const V m = logOf(b.Dp3(c, Constant3(b, 0.1967f, 0.7244f, 0.0782f)));
    const V s = logOf(b.Dp3(c, Constant3(b, 0.0241f, 0.1288f, 0.8444f)));
    const V lms = b.Vector(l, m, s, b.Constant(0.0f));
    const V normalise = Constant3(b, 0.5773502691896f, 0.408248290463863f, 0.7071067811865475f);
    const V q =
        b.Vector(b.Dp3(lms, Constant3(b, 1, 1, 1)), b.Dp3(lms, Constant3(b, 1, 1, -2)), b.Sub(l, m), b.Constant(0.0f));
    const V o = b.Mul(q, normalise);
    V corrected;
    if (threeRanges) {
        const V w = b.Sat(b.Mad(o.x(), Constant3(b, -2, 0, 2), Constant3(b, 1, 1, -1)));
        const V mid = b.Sat(b.Dp3(w, Constant3(b, -1, 1, -1)));
        V r = b.Mul(w.x(), b.Mad(o, gain[0], offset[0]));
        r = b.Mad(mid, b.Mad(o, gain[1], offset[1]), r);
        corrected = b.Mad(w.z(), b.Mad(o, gain[2], offset[2]), r);
    } else {
        corrected = b.Mad(o, gain[0], offset[0]);
    }
    const V p = b.Mul(corrected, normalise);
    const V ten = b.Constant(10.0f);
    const auto back = [&](const V& x) { return b.Sub(b.Pow(ten, x), one); };
    const V lms2 = b.Vector(back(b.Dp3(p, Constant3(b, 1, 1, 1))), back(b.Dp3(p, Constant3(b, 1, 1, -1))),
                            back(b.Dp3(p, Constant3(b, 1, -2, 0))), b.Constant(0.0f));
    const V rgb = b.Vector(b.Dp3(lms2, Constant3(b, 4.4679f, -3.5873f, 0.1193f)),
                           b.Dp3(lms2, Constant3(b, -1.2186f, 2.3809f, -0.1624f)),
                           b.Dp3(lms2, Constant3(b, 0.0497f, -0.2439f, 1.2045f)), b.Constant(0.0f));
    b.SetResult(WithAlpha(b, b.Sat(rgb), t));
}

void BuildFloatingWindow(B& b) {
    const V bottom = b.Parameter("windowYW");
    const V top = b.Parameter("windowXZ");
    const V rcp = b.Parameter("rcpHeightAA");
    const V p = b.PixelCentre();
    const V t = b.Mul(p.y(), rcp.x());
    const V left = b.Lrp(t, bottom.y(), top.y());
    const V right = b.Lrp(t, bottom.z(), top.z());
    const V a = b.Sat(b.Mul(b.Sub(p.x(), left), rcp.y()));
    const V r = b.Sat(b.Mul(b.Sub(p.x(), right), rcp.z()));
    const V m = b.Sat(b.Sub(a, r));
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, b.Mul(c, m), c));
}
