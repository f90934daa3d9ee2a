#include "cpushader/effects/LookEffects.h"

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

V Row(B& b, float x, float y, float z) {
    return b.Constant(x, y, z, 0.0f);
}

/// floor(sat(c) * levels + offset) / levels on red, green and blue.
void BuildPosterized(B& b, bool dither) {
    const V levels = b.Parameter("numOfColors");
    const V invLevels = b.Parameter("invNumOfColors");
    const V c = Centre(b);
    V offset = b.Constant(0.5f);
    if (dither) {
        const V p = b.PixelCentre();
        const V parity = b.Frc(b.Mul(b.Flr(p), b.Constant(0.5f)));  // 0 on even, 0.5 on odd
        const V d = b.Cmp(b.Sub(b.Constant(0.25f), parity.y()), b.Sub(b.Constant(0.5f), parity.x()), parity.x());
        const V e = b.Sub(b.Constant(0.5f), d);
        const V quarter = b.Constant(0.25f);
        offset = b.Add(b.Vector(d, e, d, e), quarter);
    }
    const V p = b.Mul(b.Flr(b.Mad(b.Sat(c), levels, offset)), invLevels);
    b.SetResult(WithAlpha(b, p, c));
}

struct Sobel {
    V gx, gy;
};

/// Horizontal and vertical Sobel gradients of unit 0, per component, summed in the effects' fixed order.
Sobel Gradients(B& b) {
    const V tl = b.Neighbour(0, -1, -1), t = b.Neighbour(0, 0, -1), tr = b.Neighbour(0, 1, -1);
    const V l = b.Neighbour(0, -1, 0), r = b.Neighbour(0, 1, 0);
    const V bl = b.Neighbour(0, -1, 1), bo = b.Neighbour(0, 0, 1), br = b.Neighbour(0, 1, 1);
    const V two = b.Constant(2.0f), minusTwo = b.Constant(-2.0f);
    const V diagonal = b.Sub(br, tl);
    const V gx = b.Mad(r, two, b.Add(b.Mad(l, minusTwo, b.Sub(diagonal, bl)), tr));
    const V gy = b.Sub(b.Mad(t, minusTwo, b.Mad(bo, two, b.Add(bl, diagonal))), tr);
    return {gx, gy};
}

V SquaredGradient(B& b, const Sobel& g) {
    return b.Mad(g.gy, g.gy, b.Mul(g.gx, g.gx));
}

/// ((rcp(X) * (Y + Z) + 1) * 1.33 - 1.68) * Y: the rod-vision luminance.
V Scotopic(B& b, const V& x, const V& y, const V& z) {
    const V ratio = b.Mad(b.Rcp(x), b.Add(y, z), b.Constant(1.0f));
    return b.Mul(b.Mad(ratio, b.Constant(1.33f), b.Constant(-1.68f)), y);
}

struct Xyz {
    V x, y, z;
};
Xyz ToXyz(B& b, const V& c) {
    return {b.Dp3(c, Row(b, 0.5149f, 0.3244f, 0.1607f)), b.Dp3(c, Row(b, 0.2654f, 0.6704f, 0.0642f)),
            b.Dp3(c, Row(b, 0.0248f, 0.1248f, 0.8504f))};
}

/// The constants of one composite-video space.
struct VideoSpace {
    float luma[3], first[3], second[3];
    float inverse[3][3];
    float a, b, high, low, cap;
};

constexpr VideoSpace kYiq = {{0.2989f, 0.5866f, 0.1144f},
                             {0.5959f, -0.2741f, -0.3218f},
                             {0.2113f, -0.5227f, 0.3113f},
                             {{1.000162113398f, 0.956268145567f, 0.620971871091f},
                              {1.000035166139f, -0.271705204519f, -0.648373780342f},
                              {1.000270243429f, -1.105299613107f, 1.702164049643f}},
                             1.2619f,
                             0.5578953f,
                             0.999f,
                             -0.297f,
                             0.538f};
constexpr VideoSpace kYuv = {
    {0.299f, 0.587f, 0.114f},
    {-0.147f, -0.289f, 0.436f},
    {0.615f, -0.5151f, -0.1f},
    {{1.0f, 3.9457e-05f, 1.139827967f}, {1.0f, -0.39461016f, -0.580500316f}, {1.0f, 2.031999684f, 0.000481376f}},
    1.3264874579f,
    0.5701676863f,
    1.079f,
    -0.214f,
    1.079f};

void BuildChromaLimit(B& b, const VideoSpace& space) {
    const V clampScale = b.Parameter("clampScale");
    const V c = Centre(b);
    const V s = b.Sat(c);
    const auto row = [&](const float* r) { return Row(b, r[0], r[1], r[2]); };
    const V y = b.Dp3(s, row(space.luma));
    const V p = b.Dp3(s, row(space.first));
    const V q = b.Dp3(s, row(space.second));
    const V squared = b.Mad(q, q, b.Mul(p, p));
    const V amplitude = b.Mul(squared, b.Rsq(squared));
    const V fa = b.Constant(space.a), fb = b.Constant(space.b);
    const V mx = b.Mul(fa, amplitude);
    const V my = b.Mul(fb, b.Add(amplitude, y));
    const V mz = b.Mad(b.Sub(y, amplitude), b.Neg(fb), fb);
    const V reduction =
        b.Sat(b.Add(b.Mad(mz, clampScale.z(), b.Mad(my, clampScale.y(), b.Mul(mx, clampScale.x()))), clampScale.w()));
    const V reduced = b.Mad(b.Neg(reduction), amplitude, amplitude);
    const V high = b.Min(b.Add(y, reduced), b.Constant(space.high));
    const V low = b.Max(b.Sub(y, reduced), b.Constant(space.low));
    const V limited = b.Min(b.Min(b.Sub(y, low), b.Sub(high, y)), b.Constant(space.cap));
    const V f = b.Mul(b.Rcp(amplitude), limited);
    const V yiq = b.Vector(y, b.Mul(f, p), b.Mul(f, q), b.Constant(0.0f));
    const V zero = b.Constant(0.0f);
    b.SetResult(b.Vector(b.Max(b.Dp3(yiq, row(space.inverse[0])), zero), b.Max(b.Dp3(yiq, row(space.inverse[1])), zero),
                         b.Max(b.Dp3(yiq, row(space.inverse[2])), zero), c.w()));
}

}  // namespace

void BuildPosterize(B& b) {
    BuildPosterized(b, false);
}

void BuildPosterizeDither(B& b) {
    BuildPosterized(b, true);
}

void BuildInvert(B& b) {
    const V inverse = b.Parameter("inverse");
    const V c = Centre(b);
    b.SetResult(b.Lrp(inverse, OneMinus(b, c), c));
}

void BuildSepia(B& b) {
    const V iq = b.Parameter("IQMask");
    const V c = Centre(b);
    const V yiq = b.Vector(b.Dp3(c, Row(b, 0.2989f, 0.5866f, 0.1144f)), iq.y(), iq.z(), b.Constant(0.0f));
    b.SetResult(b.Vector(b.Dp3(yiq, Row(b, 1.000162113398f, 0.956268145567f, 0.620971871091f)),
                         b.Dp3(yiq, Row(b, 1.000035166139f, -0.271705204519f, -0.648373780342f)),
                         b.Dp3(yiq, Row(b, 1.000270243429f, -1.105299613107f, 1.702164049643f)), c.w()));
}

void BuildTechnicolorTwoStrip(B& b) {
    const V c = Centre(b);
    const V g = b.Dp3(c, Row(b, 0.0f, 0.8f, 0.2f));
    b.SetResult(b.Vector(c.x(), g, g, c.w()));
}

void BuildTechnicolorThreeStrip(B& b) {
    const V c = Centre(b);
    const V q = b.Mad(b.Sat(c), b.Constant(0.75f), b.Constant(0.015625f));
    b.SetResult(WithAlpha(b, b.Lookup3D(2, q), c));
}

void BuildBlendColor(B& b) {
    const V colour = b.Parameter("color");
    const V invColour = b.Parameter("invColor");
    V selectors[5];
    static const char* const kSelectors[] = {"cmp0", "cmp1", "cmp2", "cmp3", "cmp4"};
    for (int k = 0; k < 5; ++k) selectors[k] = b.Parameter(kSelectors[k]);
    const V c = Centre(b);
    const V modes[5] = {b.Mul(c, colour), b.Add(c, colour), OneMinus(b, b.Mul(OneMinus(b, c), invColour)),
                        b.Max(c, colour), b.Min(c, colour)};
    V v = colour;
    for (int k = 0; k < 5; ++k) v = b.Cmp(selectors[k], v, modes[k]);
    b.SetResult(v);
}

void BuildEdgeDetect(B& b) {
    const Sobel g = Gradients(b);
    b.SetResult(WithAlpha(b, b.Sqrt(SquaredGradient(b, g)), Centre(b)));
}

void BuildSketch(B& b) {
    const V weights = b.Parameter("desatCoeffs");
    const Sobel g = Gradients(b);
    const V s = b.Max(b.Dp3(SquaredGradient(b, g), weights), b.Constant(1e-08f));
    const V k = OneMinus(b, b.Sat(b.Mul(s, b.Rsq(s))));
    b.SetResult(b.Vector(k, k, k, Centre(b).w()));
}

void BuildEdgeLines(B& b) {
    const V width = b.Parameter("lineWidth");
    const Sobel g = Gradients(b);
    const V s = b.Max(b.Sat(b.Dp3(SquaredGradient(b, g), Row(b, 1.0f, 1.0f, 1.0f))), b.Constant(1e-08f));
    const V k = b.Sat(b.Mul(s, b.Rsq(s)));
    const V m = OneMinus(b, b.Flr(b.Mul(k, width.x())));
    const V c = Centre(b);
    b.SetResult(WithAlpha(b, b.Mul(c, m), c));
}

void BuildEmbossFlat(B& b) {
    const V level = b.Parameter("embossLevel");
    const V c = Centre(b);
    const V onePointFive = b.Constant(1.5f);
    V v = b.Mad(b.Neighbour(0, 0, 1), onePointFive, b.Mul(c, b.Constant(-3.0f)));
    v = b.Mad(b.Neighbour(0, -1, 0), onePointFive, v);
    const V h = b.Add(b.Dp3(v, level), b.Constant(1.0f / 3.0f));
    b.SetResult(b.Vector(h, h, h, c.w()));
}

void BuildEmbossLighting(B& b) {
    const V exponent = b.Parameter("exponent");
    const V ambient = b.Parameter("ambient");
    const V diffuse = b.Parameter("diffuse");
    const V specular = b.Parameter("specular");
    const V level = b.Parameter("embossLevel");
    const auto height = [&](const V& s) { return b.Dp3(s, level); };
    const V hx = b.Sub(height(b.Neighbour(0, 1, 0)), height(b.Neighbour(0, -1, 0)));
    const V hy = b.Sub(height(b.Neighbour(0, 0, -1)), height(b.Neighbour(0, 0, 1)));
    const V zero = b.Constant(0.0f), one = b.Constant(1.0f);
    V normal = b.Xpd(b.Vector(one, zero, hx, zero), b.Vector(zero, one, hy, zero));
    normal = b.Mul(normal, b.Rsq(b.Dp3(normal, normal)));
    const V c = Centre(b);
    V base = b.Mul(diffuse, height(c));
    base = b.Mad(base, ambient, base);
    const V reflected = b.Mad(b.Mul(normal.z(), b.Constant(2.0f)), normal, b.Constant(0.0f, 0.0f, -1.0f, 0.0f));
    const V light = Row(b, 0.35777f, 0.2683f, 0.8944f);
    const V highlight = b.Pow(b.Sat(b.Dp3(reflected, light)), exponent.x());
    b.SetResult(WithAlpha(b, b.Mad(highlight, specular, base), c));
}

void BuildScotopicNight(B& b) {
    const V tone = b.Parameter("colorTone");
    const V c = Centre(b);
    const Xyz xyz = ToXyz(b, c);
    const V zero = b.Constant(0.0f);
    const V v = Scotopic(b, b.Max(xyz.x, b.Constant(0.01f)), b.Max(xyz.y, zero), b.Max(xyz.z, zero));
    b.SetResult(WithAlpha(b, b.Mul(v, tone), c));
}

void BuildNightBleachPass1(B& b) {
    V weights[4];
    static const char* const kNames[] = {"w1", "w2", "w3", "w4"};
    for (int i = 0; i < 4; ++i) weights[i] = b.Parameter(kNames[i]);
    const V invSum = b.Parameter("invSum");
    const V bleach = b.Parameter("bleachBypass");
    const V c = Centre(b);
    // Two blurred copies in one walk over the taps: the x weights make the first, the y weights the second.
    V first = c, second = c;
    for (int distance = 1; distance <= 4; ++distance)
        for (const float k : {float(distance), -float(distance)}) {
            const V t = b.Neighbour(0, k, 0);
            first = b.Mad(t, weights[distance - 1].x(), first);
            second = b.Mad(t, weights[distance - 1].y(), second);
        }
    first = b.Mul(invSum.x(), first);
    second = b.Mul(invSum.y(), second);
    const auto night = [&](const V& p) {
        const V l = b.Dp3(p, Row(b, 0.5f, 0.5f, 0.5f));
        const V ll = b.Mul(l, l);
        const V q = b.Mul(b.Mad(b.Sub(b.Mul(p, l), ll), b.Constant(0.75f), ll), b.Constant(2.0f));
        const Xyz xyz = ToXyz(b, b.Lrp(bleach, q, p));
        return Scotopic(b, b.Max(xyz.x, b.Constant(0.001f)), xyz.y, xyz.z);
    };
    const V a = night(first);
    const V vb = night(second);
    b.SetResult(b.Vector(a, vb, b.Constant(0.0f), b.Constant(1.0f)));
}

void BuildNightBleachPass2(B& b) {
    V weights[4];
    static const char* const kNames[] = {"w1", "w2", "w3", "w4"};
    for (int i = 0; i < 4; ++i) weights[i] = b.Parameter(kNames[i]);
    const V invSum = b.Parameter("invSum");
    const V tone = b.Parameter("colorTone");
    const V desat = b.Parameter("desat");
    V s = Centre(b);
    for (int distance = 1; distance <= 4; ++distance)
        for (const float k : {float(distance), -float(distance)})
            s = b.Mad(b.Neighbour(0, 0, k), weights[distance - 1], s);
    s = b.Mul(s, invSum);
    // Acuity: where the sharp copy exceeds the soft one by a little, take it; by more, mix the soft one back in.
    const V dd = b.Sub(s.x(), s.y());
    const V a = b.Sat(b.Mul(b.Rcp(dd), b.Pow(b.Max(dd, b.Constant(0.001f)), b.Constant(0.8f))));
    const V n = b.Lrp(a, s.x(), s.y());
    const V g = b.Mul(n, tone);
    const V u = Centre(b, 1);
    const V around = b.Add(b.Add(b.Add(b.Neighbour(1, -1, 0), u), b.Neighbour(1, 0, -1)), b.Neighbour(1, 1, 1));
    const V luma = b.Dp3(around, Row(b, 0.07475f, 0.14675f, 0.0285f));
    const V m = b.Sat(b.Add(luma, desat)).With(3, b.Constant(1.0f));
    b.SetResult(b.Lrp(m, u, g));
}

void BuildChromaLimitYIQ(B& b) {
    BuildChromaLimit(b, kYiq);
}

void BuildChromaLimitYUV(B& b) {
    BuildChromaLimit(b, kYuv);
}
